// CSV records from fields split on NUL bytes: a conforming reader (the
// small RFC 4180 reader below) gets the same fields back, one record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/csv.h"

using namespace tessarin;

namespace {

// Reads one record ended by CRLF; returns false on anything RFC 4180
// does not allow.
bool read_record(std::string_view text, std::vector<std::string>& fields) {
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (true) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r') {
        if (text[i] == '"' || text[i] == '\n') return false;
        field += text[i++];
      }
    }
    fields.push_back(field);
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    return text.substr(i) == "\r\n";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  while (true) {
    size_t nul = input.find('\0');
    fields.emplace_back(input.substr(0, nul));
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  DirectoryRow row(fields.begin(), fields.end());
  std::string text;
  append_csv_row(text, row);
  std::vector<std::string> read;
  if (!read_record(text, read) || read != fields) std::abort();
  return 0;
}
