// The text of a source that may be plain, gzip- or bzip2-compressed, told
// apart by its first bytes and decompressed as it streams, through zlib or
// libbz2, so that a file of any size costs a few buffers; a stream cut short
// or followed by something else is an error, never a short file.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_COMPRESSED_TEXT_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_COMPRESSED_TEXT_H_

#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::directory_builder {

// True when `head`, the first bytes of a file, open a gzip stream.
bool is_gzip(std::string_view head);

// Up to `size` bytes of the text the gzip stream `compressed` starts with;
// fewer (or none) when it ends or breaks off before. Never throws for bad
// data: it only serves to recognise a format.
std::string gunzip_head(std::string_view compressed, size_t size);

// True when `head`, the first bytes of a file, open a bzip2 stream ("BZh"
// and a block size digit).
bool is_bzip2(std::string_view head);

class CompressedText {
 public:
  // Reads `file` from its current position; `label` names it in errors.
  // Takes no ownership of `file`.
  CompressedText(std::FILE* file, std::string label);
  ~CompressedText();
  CompressedText(const CompressedText&) = delete;
  CompressedText& operator=(const CompressedText&) = delete;

  // Puts up to `size` bytes of text at `out`; returns how many, 0 only at
  // the end of the text. Several streams one after the other (as parallel
  // compressors write them) read as one. Throws SourceError naming the
  // label and the byte offset in the file when reading fails, the data is
  // corrupt, the last stream is cut short, or other bytes follow a stream.
  size_t read(char* out, size_t size);

  // "gzip", "bzip2", or "" for plain text; known after the first read.
  std::string_view compression() const;

 private:
  enum class Kind { kUnknown, kPlain, kGzip, kBzip2 };

  bool fill();  // false at the end of the file
  size_t inflate_some(char* out, size_t size);
  size_t bunzip_some(char* out, size_t size);
  void end_stream();
  [[noreturn]] void fail(const std::string& what) const;

  std::FILE* file_;
  std::string label_;
  Kind kind_ = Kind::kUnknown;
  std::vector<char> in_;
  size_t in_at_ = 0;            // next unread byte of in_
  size_t in_end_ = 0;           // end of the bytes held in in_
  uint64_t in_start_ = 0;       // the file offset of in_[0]
  bool open_ = false;           // a stream has begun and not ended
  uint64_t stream_at_ = 0;      // the file offset where the open stream began
  bool streams_ended_ = false;  // at least one stream ended
  z_stream zlib_{};
  bz_stream bzip2_{};
};

// Calls `on_line` with each line of `text` and its 1-based number, the line
// end (LF or CRLF) and a leading UTF-8 byte-order mark removed; `ended` is
// false for a last line without a line end. A line over 1 MiB arrives in
// pieces of 1 MiB, each numbered as a line. Lets through what `text` and
// `on_line` throw.
void for_each_text_line(
    CompressedText& text,
    const std::function<void(std::string_view line, uint64_t number,
                             bool ended)>& on_line);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_COMPRESSED_TEXT_H_
