// Reading the prefix service's answer document.
#ifndef TESSARIN_LOOKUPS_PREFIX_ANSWER_H_
#define TESSARIN_LOOKUPS_PREFIX_ANSWER_H_

#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

struct PrefixAnswer {
  bool ok = false;
  std::vector<std::string> prefixes;  // when ok
  std::string problem;                // when not ok: what is wrong, briefly
};

// Parses `body` as JSON and collects data.prefixes[].prefix. An absent
// "data" or "prefixes" reads as empty; a member of another kind (null
// included), a non-object entry, an entry without "prefix" or a "prefix"
// that is not text makes the whole answer unusable (ok false, no prefixes).
PrefixAnswer read_prefix_answer(std::string_view body);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_PREFIX_ANSWER_H_
