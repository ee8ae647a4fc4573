// Reading a source that may be gzip-compressed line by line, streaming
// through zlib, so that a file of any size costs one buffer.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_GZIP_LINE_READER_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_GZIP_LINE_READER_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tessarin::directory_builder {

// True when `head`, the first bytes of a file, open a gzip stream.
bool is_gzip(std::string_view head);

// Up to `size` bytes of the text the gzip stream `compressed` starts with;
// fewer (or none) when it ends or breaks off before. Never throws for bad
// data: it only serves to recognise a format.
std::string gunzip_head(std::string_view compressed, size_t size);

// Calls `on_line` with each line of `file` (from its current position to the
// end, gzip-compressed or plain: zlib tells them apart) and its 1-based
// number, the line end (LF or CRLF) removed; a line over 1 MiB arrives in
// pieces of 1 MiB, each numbered as a line. `file` itself is left open and
// unread. Throws SourceError naming `label` when reading or decompressing
// fails (a cut or corrupt stream); lets through whatever `on_line` throws.
void for_each_gzip_line(
    std::FILE* file, const std::string& label,
    const std::function<void(std::string_view line, uint64_t number)>& on_line);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_GZIP_LINE_READER_H_
