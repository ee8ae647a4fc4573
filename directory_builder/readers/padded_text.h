// A source's whole text in memory as simdjson reads it: one block followed
// by the zeroed room the parser may read past its end.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_PADDED_TEXT_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_PADDED_TEXT_H_

#include <simdjson.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace tessarin::directory_builder {

class PaddedText {
 public:
  PaddedText() = default;
  PaddedText(const PaddedText&) = delete;
  PaddedText& operator=(const PaddedText&) = delete;
  ~PaddedText();

  // Reads `file` from its current position to its end: a regular file into
  // one block of its size, a pipe into a block that doubles as it fills.
  // Throws SourceError naming `label` when reading fails or no memory can be
  // had.
  void load(std::FILE* file, const std::string& label);

  // The text read, and the same with its padding for the parser.
  std::string_view view() const { return {data_, size_}; }
  simdjson::padded_string_view padded() const {
    return simdjson::padded_string_view(data_, size_, capacity_);
  }

 private:
  void reserve(size_t capacity, const std::string& label);
  void release();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_PADDED_TEXT_H_
