#include "directory_builder/readers/line_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

// getline(3) grows one buffer to the longest line and reuses it, so a
// half-million-line CSV costs no allocation per line; it may move the buffer,
// so the owner holds the pointer getline updates.
struct LineBuffer {
  char* data = nullptr;
  size_t capacity = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { std::free(data); }
};

}  // namespace

void for_each_line(std::FILE* file, const std::string& label,
                   const std::function<void(std::string_view line,
                                            uint64_t number)>& on_line) {
  LineBuffer buffer;
  uint64_t number = 0;
  while (true) {
    errno = 0;
    const ssize_t length = ::getline(&buffer.data, &buffer.capacity, file);
    if (length < 0) break;
    std::string_view line(buffer.data, static_cast<size_t>(length));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (++number == 1 && line.starts_with("\xEF\xBB\xBF")) {
      line.remove_prefix(3);
    }
    on_line(line, number);
  }
  if (std::ferror(file)) {
    throw SourceError("cannot read " + label + ": " +
                      std::strerror(errno != 0 ? errno : EIO));
  }
}

std::string position(uint64_t number) {
  return "line " + std::to_string(number) + ": ";
}

}  // namespace tessarin::directory_builder
