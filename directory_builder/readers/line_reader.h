// Reading a text source line by line, whatever its size, with the line ends
// (LF or CRLF) and a leading UTF-8 byte-order mark removed.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_LINE_READER_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_LINE_READER_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tessarin::directory_builder {

// Calls `on_line` with each line of `file` and its 1-based number, from the
// current position to the end. Throws SourceError naming `label` when reading
// fails; lets through whatever `on_line` throws.
void for_each_line(
    std::FILE* file, const std::string& label,
    const std::function<void(std::string_view line, uint64_t number)>& on_line);

// "line N: ", the start of a rejection message about line `number`.
std::string position(uint64_t number);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_LINE_READER_H_
