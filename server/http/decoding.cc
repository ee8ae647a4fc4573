#include "server/http/decoding.h"

#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "base/text.h"

namespace tessarin {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode_utf8(std::string_view text, bool plus_as_space) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(plus_as_space && c == '+' ? ' ' : c);
  }
  return repair_utf8(bytes);
}

FormFields decode_urlencoded(std::string_view body) {
  FormFields fields;
  while (!body.empty()) {
    size_t end = body.find('&');
    std::string_view piece = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view()
                                         : body.substr(end + 1);
    if (piece.empty()) continue;
    size_t equals = piece.find('=');
    std::string_view name = piece.substr(0, equals);
    std::string_view value = equals == std::string_view::npos
                                 ? std::string_view()
                                 : piece.substr(equals + 1);
    fields.emplace_back(percent_decode_utf8(name, true),
                        percent_decode_utf8(value, true));
  }
  return fields;
}

bool is_urlencoded_form(std::string_view content_type) {
  std::string_view media = content_type.substr(0, content_type.find(';'));
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) {
    media.remove_suffix(1);
  }
  while (!media.empty() && (media.front() == ' ' || media.front() == '\t')) {
    media.remove_prefix(1);
  }
  return lower_ascii(media) == "application/x-www-form-urlencoded";
}

std::optional<std::string_view> form_field(const FormFields& form,
                                           std::string_view name) {
  for (const auto& [field_name, value] : form) {
    if (field_name == name) return value;
  }
  return std::nullopt;
}

}  // namespace tessarin
