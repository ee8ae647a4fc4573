#include "directory_builder/readers/gzip_line_reader.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

struct CloseGz {
  void operator()(gzFile file) const { gzclose(file); }
};
using GzFile = std::unique_ptr<gzFile_s, CloseGz>;

// Large reads keep zlib's and our per-call costs small against the
// decompression itself; both buffers together stay well under a megabyte.
constexpr unsigned kZlibBuffer = 256 * 1024;
constexpr size_t kChunk = 256 * 1024;
// A longer line is cut into pieces of this size rather than held whole, so
// that a file without line ends cannot fill the memory.
constexpr size_t kLongestLine = 1024 * 1024;

std::string read_failure(gzFile file, const std::string& label) {
  int code = Z_OK;
  const char* message = gzerror(file, &code);
  if (code == Z_ERRNO) message = std::strerror(errno != 0 ? errno : EIO);
  return "cannot read " + label + ": " + message;
}

}  // namespace

bool is_gzip(std::string_view head) { return head.starts_with("\x1F\x8B"); }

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

void for_each_gzip_line(std::FILE* file, const std::string& label,
                        const std::function<void(std::string_view line,
                                                 uint64_t number)>& on_line) {
  // zlib reads the descriptor itself, from where the stream stands; a
  // duplicate lets gzclose close its own and leave `file` to its owner.
  const int fd = ::dup(::fileno(file));
  if (fd < 0) {
    throw SourceError("cannot read " + label + ": " + std::strerror(errno));
  }
  GzFile gz(gzdopen(fd, "rb"));
  if (!gz) {
    ::close(fd);
    throw SourceError("cannot read " + label + ": out of memory");
  }
  gzbuffer(gz.get(), kZlibBuffer);

  std::vector<char> buffer(kChunk);
  size_t held = 0;  // bytes of an unfinished line at the buffer's start
  uint64_t number = 0;
  auto emit = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    on_line(line, ++number);
  };
  while (true) {
    if (held == kLongestLine) {
      emit(std::string_view(buffer.data(), held));
      held = 0;
    } else if (held == buffer.size()) {
      buffer.resize(std::min(buffer.size() * 2, kLongestLine));
    }
    errno = 0;
    const int got = gzread(gz.get(), buffer.data() + held,
                           static_cast<unsigned>(buffer.size() - held));
    if (got < 0) throw SourceError(read_failure(gz.get(), label));
    if (got == 0) break;
    const char* start = buffer.data();
    const char* end = buffer.data() + held + got;
    const char* scan = buffer.data() + held;
    while (const void* found = std::memchr(scan, '\n', end - scan)) {
      const char* newline = static_cast<const char*>(found);
      emit(std::string_view(start, newline - start));
      start = scan = newline + 1;
    }
    held = end - start;
    std::memmove(buffer.data(), start, held);
  }
  // A stream cut short reads as its end; zlib says so only when asked.
  int code = Z_OK;
  gzerror(gz.get(), &code);
  if (code != Z_OK) throw SourceError(read_failure(gz.get(), label));
  if (held > 0) emit(std::string_view(buffer.data(), held));
}

}  // namespace tessarin::directory_builder
