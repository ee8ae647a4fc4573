#include "page/data_age_words.h"

#include "page/cut_text.h"

namespace tessarin {
namespace {

// What each download holds, as a reader knows its publisher's data. CAIDA
// asks to be cited by the dataset's name.
struct SourceWords {
  std::string_view source;
  std::string_view words;
};
constexpr SourceWords kSourceWords[] = {
    {"ripe", "RIPE NCC AS names"},
    {"peeringdb", "PeeringDB networks"},
    {"iplocation-v4", "ip-location-db ASN ranges (IPv4)"},
    {"iplocation-v6", "ip-location-db ASN ranges (IPv6)"},
    {"relationships", "The CAIDA AS Relationships Dataset"},
    {"ris-v4", "RIS routing snapshot (IPv4)"},
    {"ris-v6", "RIS routing snapshot (IPv6)"},
    {"rpki", "rpki-client VRPs"},
};

// A source the words above do not know is named as recorded; the name
// comes from the directory file, so it is bounded.
constexpr size_t kMaxSourceName = 64;

std::string source_words(std::string_view source) {
  for (const SourceWords& known : kSourceWords) {
    if (known.source == source) return std::string(known.words);
  }
  return cut_text(source, kMaxSourceName);
}

bool wanted(std::string_view source,
            std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (source.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::string data_age_sentence(
    std::string_view part, const std::vector<DataAge>& ages,
    std::initializer_list<std::string_view> prefixes) {
  std::string sentence;
  for (const DataAge& age : ages) {
    if (!wanted(age.source, prefixes)) continue;
    sentence += sentence.empty() ? std::string(part) + ": " : "; ";
    sentence += source_words(age.source);
    if (age.date.empty()) {
      sentence += ", date unknown";
    } else {
      sentence += age.date_is_fetch ? ", fetched " : ", data of ";
      sentence += cut_text(age.date, kMaxSourceName);
    }
  }
  if (!sentence.empty()) sentence += ".";
  return sentence;
}

}  // namespace tessarin
