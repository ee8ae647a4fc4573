#include "base/csv.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/text.h"

namespace tessarin {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;

// Whether some byte of `word` is `byte`: a byte of word ^ byte*kOnes is
// zero just there, and (v - kOnes) & ~v keeps the high bit of some byte of
// v exactly when one of its bytes is zero.
bool holds_byte(uint64_t word, unsigned char byte) {
  const uint64_t v = word ^ (kOnes * byte);
  return ((v - kOnes) & ~v & (kOnes << 7)) != 0;
}

bool is_special(char c) {
  return c == ',' || c == '"' || c == '\r' || c == '\n';
}

// Every field of a large export passes here, so the bytes are tested
// eight at a time: find_first_of looks each byte up with memchr, and a
// byte at a time made this test the costliest step of writing an export.
bool needs_quotes(std::string_view text) {
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (holds_byte(word, ',') || holds_byte(word, '"') ||
        holds_byte(word, '\r') || holds_byte(word, '\n')) {
      return true;
    }
  }
  for (; at < text.size(); ++at) {
    if (is_special(text[at])) return true;
  }
  return false;
}

}  // namespace

void append_csv_field(std::string& out, std::string_view text) {
  if (!needs_quotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (size_t start = 0;;) {
    size_t quote = text.find('"', start);
    out.append(text.substr(start, quote - start));
    if (quote == std::string_view::npos) break;
    out += "\"\"";
    start = quote + 1;
  }
  out += '"';
}

void append_csv_value(std::string& out, const DirectoryValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          append_csv_field(out, v);
        } else if constexpr (!std::is_same_v<T, std::monostate>) {
          append_number_text(out, v);  // digits, signs, "." and "e" only
        }
      },
      value);
}

void append_csv_record(std::string& out,
                       std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    append_csv_field(out, field);
  }
  out += "\r\n";
}

void append_csv_row(std::string& out, const DirectoryRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += ',';
    append_csv_value(out, row[i]);
  }
  out += "\r\n";
}

bool split_csv_line(std::string_view line, std::vector<std::string>& fields) {
  // Fields are reused between lines so that their buffers are too.
  size_t count = 0;
  size_t i = 0;
  while (true) {
    if (fields.size() <= count) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != ',') return false;
    } else {
      const size_t comma = line.find(',', i);
      const size_t end = comma == std::string_view::npos ? line.size() : comma;
      field.append(line.substr(i, end - i));
      i = end;
    }
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  fields.resize(count);
  return true;
}

}  // namespace tessarin
