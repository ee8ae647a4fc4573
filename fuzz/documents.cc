// The JSON document and the HTML fragment of a prefix list, from an ASN and
// prefixes split on NUL bytes: the document is ASCII, ends in one line feed
// and reads back as the same values; the fragment holds no markup from them.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "server/handlers/prefix_documents.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (true) {
    size_t nul = input.find('\0');
    // Handlers pass valid UTF-8 (paths and answers are decoded as UTF-8).
    parts.push_back(repair_utf8(input.substr(0, nul)));
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  std::string asn = parts.front();
  std::vector<std::string> prefixes(parts.begin() + 1, parts.end());

  std::string document = prefix_json_document(asn, prefixes);
  for (unsigned char c : document) {
    if (c > 0x7E || (c < 0x20 && c != '\n')) std::abort();
  }
  if (!document.ends_with("}\n") || document.ends_with("\n\n")) std::abort();
  nlohmann::json read = nlohmann::json::parse(document);
  if (read.size() != 2 || read.at("asn") != asn) std::abort();
  if (read.at("prefixes").get<std::vector<std::string>>() != prefixes) {
    std::abort();
  }

  std::string fragment = prefix_fragment(asn, prefixes);
  size_t tags = 0;
  for (char c : fragment) tags += c == '<';
  if (tags != 6 + 2 * prefixes.size()) std::abort();  // only our own tags
  if (fragment.find('\n') != std::string::npos &&
      asn.find('\n') == std::string::npos) {
    bool in_prefix = false;
    for (const auto& p : prefixes) in_prefix |= p.find('\n') != p.npos;
    if (!in_prefix) std::abort();
  }
  return 0;
}
