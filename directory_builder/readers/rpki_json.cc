#include "directory_builder/readers/rpki_json.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "directory_builder/readers/padded_text.h"
#include "directory_builder/readers/vrp_fields.h"

namespace tessarin::directory_builder {
namespace {

namespace ondemand = simdjson::ondemand;

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view skip_json_space(std::string_view text) {
  while (!text.empty() && is_json_space(text.front())) text.remove_prefix(1);
  return text;
}

// A token as simdjson hands it over carries the blanks after it.
std::string_view without_trailing_space(std::string_view token) {
  while (!token.empty() && is_json_space(token.back())) token.remove_suffix(1);
  return token;
}

// About the fewest bytes a validator writes a VRP in ({"asn":"AS1",
// "prefix":"1.0.0.0/8","maxLength":8,"ta":"x"}): the guess of how many a
// text holds is rarely short, and where it is, the set grows as usual.
constexpr size_t kFewestBytesPerVrp = 64;

// "line L, column C" of the byte at `offset` of `text`.
std::string place(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const size_t line =
      1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t line_start = before.rfind('\n');
  const size_t column =
      offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The members of a VRP object that matter, by their place in kMemberNames.
enum Member { kAsn, kPrefix, kMaxLength, kTa, kSource, kOther };
constexpr const char* kMemberNames[] = {"asn", "prefix", "maxLength", "ta",
                                        "source"};

// Which member `key` names. The names start with different letters, so the
// first letter picks the one name to compare with: a VRP has five members
// or so, and 800,000 VRPs make every comparison count. The text is padded,
// so reading past a short key is safe.
Member member_of(ondemand::raw_json_string key) {
  const char first = key.raw()[0];
  for (int i = 0; i < kOther; ++i) {
    if (kMemberNames[i][0] != first) continue;
    return key.unsafe_is_equal(kMemberNames[i]) ? static_cast<Member>(i)
                                                : kOther;
  }
  return kOther;
}

class VrpListReader {
 public:
  VrpListReader(const PaddedText& text, const std::string& label, VrpSink& sink)
      : padded_(text.padded()),
        text_(text.view()),
        label_(label),
        sink_(sink) {}

  void read() {
    ondemand::object root;
    if (const auto error = parser_.iterate(padded_).get(document_)) {
      fail(error);
    }
    if (const auto error = document_.get_object().get(root)) {
      if (error != simdjson::INCORRECT_TYPE) fail(error);
      refuse("not a JSON object with a \"roas\" list of VRPs");
    }
    bool found = false;
    for (auto member : root) {
      ondemand::field field;
      if (const auto error = std::move(member).get(field)) fail(error);
      member_start_ = field.key().raw();
      if (found || !field.key().is_equal("roas")) continue;
      ondemand::array list;
      if (const auto error = field.value().get_array().get(list)) {
        if (error != simdjson::INCORRECT_TYPE) fail(error);
        refuse("\"roas\" is not a list");
      }
      found = true;
      for (auto item : list) {
        ondemand::value value;
        if (const auto error = std::move(item).get(value)) fail(error);
        read_vrp(value);
      }
      item_start_ = nullptr;
    }
    if (!found) refuse("no \"roas\" list of VRPs");
    // Whatever follows the object is a fault of the text, not a second list.
    const char* after = nullptr;
    if (document_.current_location().get(after) == simdjson::SUCCESS) {
      refuse("not valid JSON at " +
             place(text_, static_cast<size_t>(after - text_.data())) +
             ": text after the end of the object");
    }
  }

 private:
  // The text of a string or number value, as written; nullopt for another
  // kind of value. Escapes are undone only where there are any, so that the
  // parser's string buffer, as large as the whole text, stays untouched.
  std::optional<std::string_view> scalar_text(ondemand::value& value) {
    ondemand::json_type type;
    if (const auto error = value.type().get(type)) fail(error);
    if (type != ondemand::json_type::number &&
        type != ondemand::json_type::string) {
      return std::nullopt;
    }
    std::string_view token = without_trailing_space(value.raw_json_token());
    if (type == ondemand::json_type::number) return token;
    if (token.size() < 2) fail(simdjson::STRING_ERROR);
    token = token.substr(1, token.size() - 2);
    if (token.find('\\') == std::string_view::npos) return token;
    std::string_view unescaped;
    if (const auto error = value.get_string().get(unescaped)) fail(error);
    return unescaped;
  }

  // The trust anchor of jsonext's "source" list: the first entry's "tal".
  std::string_view source_tal(ondemand::value& value) {
    ondemand::array sources;
    if (value.get_array().get(sources)) return {};
    for (auto entry : sources) {
      ondemand::object object;
      if (std::move(entry).get_object().get(object)) continue;
      for (auto member : object) {
        ondemand::field field;
        if (const auto error = std::move(member).get(field)) fail(error);
        if (!field.key().is_equal("tal")) continue;
        ondemand::value tal = field.value();
        if (auto text = scalar_text(tal)) return *text;
      }
    }
    return {};
  }

  void read_vrp(ondemand::value& value) {
    ++items_;
    item_start_ = value.raw_json_token().data();
    ondemand::object object;
    if (const auto error = value.get_object().get(object)) {
      if (error != simdjson::INCORRECT_TYPE) fail(error);
      reject("is not an object");
      return;
    }
    struct Wanted {
      std::optional<std::string_view> text;
      bool seen = false;
    } fields[kSource];
    std::string_view tal;
    for (auto member : object) {
      ondemand::field field;
      if (const auto error = std::move(member).get(field)) fail(error);
      const Member which = member_of(field.key());
      ondemand::value member_value = field.value();
      if (which == kSource) {
        tal = source_tal(member_value);
      } else if (which != kOther && !fields[which].seen) {
        fields[which].seen = true;
        fields[which].text = scalar_text(member_value);
      }
    }
    for (size_t i = 0; i < 3; ++i) {
      if (!fields[i].seen) {
        reject(std::string("has no \"") + kMemberNames[i] + "\"");
        return;
      }
      if (!fields[i].text) {
        reject(std::string("\"") + kMemberNames[i] +
               "\" is neither a number nor text");
        return;
      }
    }
    VrpRecord vrp;
    if (const char* why = vrp_from_fields(*fields[0].text, *fields[1].text,
                                          *fields[2].text, vrp)) {
      reject(why);
      return;
    }
    vrp.ta = fields[kTa].text ? *fields[kTa].text : tal;
    sink_.accept(vrp);
  }

  void reject(const std::string& reason) {
    sink_.reject("roa " + std::to_string(items_) + ": " + reason);
  }

  [[noreturn]] void refuse(const std::string& what) {
    throw SourceError(label_ + ": " + what);
  }

  // The place given is where the VRP being read starts: simdjson's own
  // account of where it stopped is not kept once iteration failed.
  [[noreturn]] void fail(simdjson::error_code error) {
    std::string where;
    if (item_start_ != nullptr) {
      where = " in roa " + std::to_string(items_) + " (from " +
              place(text_, static_cast<size_t>(item_start_ - text_.data())) +
              ")";
    } else if (error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT ||
               error == simdjson::UNCLOSED_STRING) {
      // Found before any value is read: the text stops short, and the
      // place to look at is its end.
      where = " at its end (" + place(text_, text_.size()) + ")";
    } else if (member_start_ != nullptr) {
      where =
          " in the member from " +
          place(text_, static_cast<size_t>(member_start_ - text_.data()) - 1);
    }
    throw SourceError(label_ + ": not valid JSON" + where + ": " +
                      simdjson::error_message(error));
  }

  simdjson::padded_string_view padded_;
  std::string_view text_;
  const std::string& label_;
  VrpSink& sink_;
  ondemand::parser parser_;
  ondemand::document document_;
  uint64_t items_ = 0;
  const char* item_start_ = nullptr;    // of the VRP being read
  const char* member_start_ = nullptr;  // of the root's member being read
};

}  // namespace

bool looks_like_vrp_json(std::string_view head) {
  for (size_t at = head.find("\"roas\""); at != std::string_view::npos;
       at = head.find("\"roas\"", at + 1)) {
    std::string_view rest = skip_json_space(head.substr(at + 6));
    if (!rest.starts_with(':')) continue;
    rest = skip_json_space(rest.substr(1));
    if (rest.starts_with('[')) return true;
  }
  return false;
}

void read_rpki_json(std::FILE* file, const std::string& label, VrpSink& sink) {
  PaddedText text;
  text.load(file, label);
  sink.expect(text.view().size() / kFewestBytesPerVrp);
  VrpListReader(text, label, sink).read();
}

}  // namespace tessarin::directory_builder
