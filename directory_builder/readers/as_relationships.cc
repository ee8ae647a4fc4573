#include "directory_builder/readers/as_relationships.h"

#include <optional>

#include "base/ascii.h"
#include "directory_builder/readers/compressed_text.h"
#include "directory_builder/readers/line_reader.h"

namespace tessarin::directory_builder {
namespace {

// A line's fields; `count` says how many there were, up to one more than
// the four a line may have.
struct Fields {
  std::string_view at[5];
  size_t count = 0;
};

Fields split_fields(std::string_view line) {
  Fields fields;
  while (fields.count < 5) {
    const size_t bar = line.find('|');
    fields.at[fields.count++] = line.substr(0, bar);
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return fields;
}

std::optional<uint32_t> parse_number(std::string_view text) {
  // parse_asn alone would take what from_chars takes; only digits are a
  // number here.
  if (text.empty() || !is_ascii_digits(text)) return std::nullopt;
  return parse_asn(text);
}

// Why `line` is no link, or empty when it is one; `link` then holds it.
std::string judge_line(std::string_view line, LinkRecord& link) {
  const Fields fields = split_fields(line);
  if (fields.count != 3 && fields.count != 4) {
    if (fields.count > 4) return "more than 4 fields separated by \"|\"";
    return std::to_string(fields.count)
        .append(fields.count == 1 ? " field" : " fields")
        .append(" separated by \"|\", not 3 or 4");
  }
  const std::optional<uint32_t> first = parse_number(fields.at[0]);
  const std::optional<uint32_t> second = parse_number(fields.at[1]);
  if (!first || !second) {
    // Appended, not "literal" + std::string: GCC 12 at -O3 warns falsely
    // (-Wrestrict) about the copy that inserts a literal in front.
    return std::string("\"")
        .append(fields.at[first ? 1 : 0])
        .append("\" is not an AS number");
  }
  const std::string_view relation = fields.at[2];
  if (relation != "-1" && relation != "0") {
    return std::string("the relation \"")
        .append(relation)
        .append("\" is neither -1 nor 0");
  }
  if (*first == *second) {
    return std::string("AS")
        .append(std::to_string(*first))
        .append(" is linked to itself");
  }
  link.first = *first;
  link.second = *second;
  link.kind =
      relation == "0" ? LinkKind::kPeerNetworks : LinkKind::kProviderToCustomer;
  link.source = fields.count == 4 ? fields.at[3] : std::string_view();
  return {};
}

}  // namespace

bool looks_like_relationship_line(std::string_view line) {
  // The numbers' range, a relation other than -1 or 0 and the AS linked to
  // itself are left to the reader, which counts such lines: only the shape
  // tells a file apart, so a file opening with one of them is still read.
  const Fields fields = split_fields(line);
  std::string_view relation = fields.at[2];
  if (relation.starts_with('-')) relation.remove_prefix(1);
  return (fields.count == 3 || fields.count == 4) && !fields.at[0].empty() &&
         is_ascii_digits(fields.at[0]) && !fields.at[1].empty() &&
         is_ascii_digits(fields.at[1]) && !relation.empty() &&
         is_ascii_digits(relation);
}

void read_as_relationships(std::FILE* file, const std::string& label,
                           LinkSink& sink) {
  CompressedText text(file, label);
  LinkRecord link;
  bool opened = false;  // a line that is no comment was read
  for_each_text_line(text, [&](std::string_view line, uint64_t number,
                               bool ended) {
    if (line.empty() || line.starts_with('#')) return;
    // A page of HTML or a file of another kind read under this format
    // would otherwise turn into a build with every line rejected.
    if (!opened && !looks_like_relationship_line(line)) {
      throw SourceError(label + " " + position(number) +
                        "not an AS relationships line; is this a CAIDA "
                        "as-rel file?");
    }
    opened = true;
    const std::string why = judge_line(line, link);
    if (why.empty()) {
      sink.accept(link);
    } else if (!ended) {
      throw SourceError(label + " " + position(number) +
                        "the file ends inside this line (cut short?): " + why);
    } else {
      sink.reject(position(number) + why);
    }
  });
}

}  // namespace tessarin::directory_builder
