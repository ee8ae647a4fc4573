/*
 * Turns a plain, gzip or bzip2 file into lines of text without holding the whole file.
 * for_each_text_line pulls text through CompressedText::read, which settles the format from the
 * first bytes and then copies or decompresses out of one input buffer, refilled by fill() once it
 * is used up. Compressed streams that follow one another in a file come out as one continuous
 * text. Offsets in error messages count bytes of the file as stored, not of the decompressed text.
 */
#include "directory_builder/readers/compressed_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

// Large reads keep the per-call costs small against the decompression; a
// bzip2 block is up to 900 kB of text, so smaller output buffers would
// only mean more calls.
constexpr size_t kInputChunk = 256 * 1024;
constexpr size_t kLineChunk = 256 * 1024;
// A longer line is cut into pieces of this size rather than held whole, so
// that a file without line ends cannot fill the memory.
constexpr size_t kLongestLine = 1024 * 1024;

}  // namespace

bool is_gzip(std::string_view head) { return head.starts_with("\x1F\x8B"); }

// Yields at most `size` bytes of text from the start of the data. inflate's result is ignored on
// purpose of a partial `compressed`: input cut off midway still gives the text decoded up to
// there, and data that does not decode gives a short or empty string instead of an error.
std::string gunzip_head(std::string_view compressed, size_t size) {
  std::string text(size, '\0');
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  stream.next_in =
      reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  stream.avail_out = static_cast<uInt>(text.size());
  inflate(&stream, Z_SYNC_FLUSH);
  text.resize(text.size() - stream.avail_out);
  inflateEnd(&stream);
  return text;
}

// The fourth byte of a bzip2 file is its block size, a digit from 1 to 9 in units of 100 kB;
// checking it keeps a text that merely begins with "BZh" from matching.
bool is_bzip2(std::string_view head) {
  return head.size() >= 4 && head.starts_with("BZh") && head[3] >= '1' &&
         head[3] <= '9';
}

CompressedText::CompressedText(std::FILE* file, std::string label)
    : file_(file), label_(std::move(label)), in_(kInputChunk) {}

CompressedText::~CompressedText() { end_stream(); }

// read() settles the kind, so the answer means something only after the first read; plain text
// gives an empty string.
std::string_view CompressedText::compression() const {
  return kind_ == Kind::kGzip ? "gzip" : kind_ == Kind::kBzip2 ? "bzip2" : "";
}

void CompressedText::fail(const std::string& what) const {
  throw SourceError(label_ + ": " + what);
}

// The unread input is in_[in_at_, in_end_), and in_start_ is the file offset of in_[0]. A refill
// therefore first adds the old chunk's length: after a full first chunk of 262144 bytes, in_start_
// goes from 0 to 262144. Returns false only at the end of the file.
bool CompressedText::fill() {
  if (in_at_ < in_end_) return true;
  in_start_ += in_end_;
  in_at_ = 0;
  // Cleared so that a failed fread cannot be reported with an older error; EIO stands in when it
  // sets none.
  errno = 0;
  in_end_ = std::fread(in_.data(), 1, in_.size(), file_);
  if (in_end_ == 0 && std::ferror(file_)) {
    fail("cannot read at byte offset " + std::to_string(in_start_) + ": " +
         std::strerror(errno != 0 ? errno : EIO));
  }
  return in_end_ > 0;
}

// `open_` makes a second call harmless: the destructor calls this too, and frees the decoder when
// an error was thrown in mid-stream.
void CompressedText::end_stream() {
  if (!open_) return;
  if (kind_ == Kind::kGzip) inflateEnd(&zlib_);
  if (kind_ == Kind::kBzip2) BZ2_bzDecompressEnd(&bzip2_);
  open_ = false;
}

size_t CompressedText::read(char* out, size_t size) {
  if (kind_ == Kind::kUnknown) {
    // A short first read still tells: both magics fit in any real chunk.
    const bool any = fill();
    const std::string_view head(in_.data(), in_end_);
    kind_ = !any             ? Kind::kPlain
            : is_gzip(head)  ? Kind::kGzip
            : is_bzip2(head) ? Kind::kBzip2
                             : Kind::kPlain;
  }
  // Tested after the detection, so a read of size 0 settles the format without taking any text. It
  // also keeps the decoders' loops from running without room for output, where they could make no
  // progress.
  if (size == 0) return 0;
  switch (kind_) {
    case Kind::kGzip:
      return inflate_some(out, size);
    case Kind::kBzip2:
      return bunzip_some(out, size);
    default:
      break;
  }
  if (!fill()) return 0;
  const size_t taken = std::min(size, in_end_ - in_at_);
  std::memcpy(out, in_.data() + in_at_, taken);
  in_at_ += taken;
  return taken;
}

// Loops until some text is made, because a call may use up input, such as a header, without
// producing any. A return of 0 thus means the end of the data.
size_t CompressedText::inflate_some(char* out, size_t size) {
  while (true) {
    if (!fill()) {
      // Running out of input between two streams is the normal end; inside an open one, the file
      // was cut.
      if (open_) {
        fail("the gzip data stops at byte offset " + std::to_string(in_start_) +
             " before its end: the file is cut short");
      }
      return 0;
    }
    if (!open_) {
      zlib_ = z_stream{};
      // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
      if (inflateInit2(&zlib_, 16 + MAX_WBITS) != Z_OK) fail("out of memory");
      open_ = true;
      stream_at_ = in_start_ + in_at_;
    }
    zlib_.next_in = reinterpret_cast<Bytef*>(in_.data() + in_at_);
    zlib_.avail_in = static_cast<uInt>(in_end_ - in_at_);
    zlib_.next_out = reinterpret_cast<Bytef*>(out);
    // avail_out is a 32-bit count, so one call is offered at most 1 GiB; `made` below must use the
    // same cap.
    zlib_.avail_out = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    const int result = inflate(&zlib_, Z_NO_FLUSH);
    // Taken before in_at_ moves on, so it is where this call's input began, not the exact place of
    // an error.
    const uint64_t at = in_start_ + in_at_;
    in_at_ = in_end_ - zlib_.avail_in;
    const size_t made = std::min<size_t>(size, 1u << 30) - zlib_.avail_out;
    if (result == Z_STREAM_END) {
      end_stream();
      streams_ended_ = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      // Failing on the very first input of a stream that follows a complete one means trailing
      // data, not damage. With a gzip stream of 1000 bytes and then other bytes, both offsets are
      // 1000.
      if (streams_ended_ && at == stream_at_) {
        fail("other data follows the gzip data at byte offset " +
             std::to_string(stream_at_));
      }
      fail("corrupt gzip data near byte offset " + std::to_string(at) +
           (zlib_.msg ? std::string(" (") + zlib_.msg + ")" : ""));
    }
    if (made > 0) return made;
  }
}

// Follows the same steps as inflate_some, with libbz2's result codes: BZ_OK also covers a call
// that merely needs more input.
size_t CompressedText::bunzip_some(char* out, size_t size) {
  while (true) {
    if (!fill()) {
      if (open_) {
        fail("the bzip2 data stops at byte offset " +
             std::to_string(in_start_) +
             " before its end: the file is cut short");
      }
      return 0;
    }
    if (!open_) {
      bzip2_ = bz_stream{};
      if (BZ2_bzDecompressInit(&bzip2_, 0, 0) != BZ_OK) fail("out of memory");
      open_ = true;
      stream_at_ = in_start_ + in_at_;
    }
    bzip2_.next_in = in_.data() + in_at_;
    bzip2_.avail_in = static_cast<unsigned>(in_end_ - in_at_);
    bzip2_.next_out = out;
    bzip2_.avail_out = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
    const int result = BZ2_bzDecompress(&bzip2_);
    const uint64_t at = in_start_ + in_at_;
    in_at_ = in_end_ - bzip2_.avail_in;
    const size_t made = std::min<size_t>(size, 1u << 30) - bzip2_.avail_out;
    if (result == BZ_STREAM_END) {
      end_stream();
      streams_ended_ = true;
    } else if (result == BZ_DATA_ERROR_MAGIC && streams_ended_ &&
               at == stream_at_) {
      // libbz2 has a code of its own for a wrong signature, so damage inside a later stream still
      // counts as corruption.
      fail("other data follows the bzip2 data at byte offset " +
           std::to_string(stream_at_));
    } else if (result != BZ_OK) {
      fail("corrupt bzip2 data near byte offset " + std::to_string(at) +
           " (libbz2 error " + std::to_string(result) + ")");
    }
    if (made > 0) return made;
  }
}

void for_each_text_line(
    CompressedText& text,
    const std::function<void(std::string_view line, uint64_t number,
                             bool ended)>& on_line) {
  std::vector<char> buffer(kLineChunk);
  size_t held = 0;  // bytes of an unfinished line at the buffer's start
  uint64_t number = 0;
  // The byte order mark is dropped from the first line only, and a carriage return from the end of
  // each. The view points into `buffer`, whose content is moved later, so `on_line` must copy what
  // it keeps.
  auto emit = [&](std::string_view line, bool ended) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (number == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    on_line(line, ++number, ended);
  };
  while (true) {
    // Must come before the read: a full buffer would ask for 0 bytes, and the 0 returned would
    // look like the end of the text. A line of 2.5 MiB arrives as two pieces with `ended` false,
    // then its rest with `ended` true.
    if (held == kLongestLine) {
      emit(std::string_view(buffer.data(), held), false);
      held = 0;
    } else if (held == buffer.size()) {
      // Doubling from 256 KiB reaches kLongestLine exactly, after two steps.
      buffer.resize(std::min(buffer.size() * 2, kLongestLine));
    }
    const size_t got = text.read(buffer.data() + held, buffer.size() - held);
    if (got == 0) break;
    const char* start = buffer.data();
    const char* end = buffer.data() + held + got;
    // The held bytes were already searched for a line end, so the search starts behind them while
    // the line still starts at the buffer's beginning.
    const char* scan = buffer.data() + held;
    while (const void* found = std::memchr(scan, '\n', end - scan)) {
      const char* newline = static_cast<const char*>(found);
      emit(std::string_view(start, newline - start), true);
      start = scan = newline + 1;
    }
    held = end - start;
    std::memmove(buffer.data(), start, held);
  }
  // A last line without a line end is passed on with `ended` false, which lets a reader suspect a
  // cut file; a text ending in a newline leaves nothing here.
  if (held > 0) emit(std::string_view(buffer.data(), held), false);
}

}  // namespace tessarin::directory_builder
