// VRPs for the address search's tests, added to a directory file that
// already has its routes (tests/route_fixture.h), as tessarin-directory
// writes them: the `vrps` table and its lengths (base/rpki_table.h), and
// every route's state in routes.rpki.
#ifndef TESSARIN_TESTS_VRP_FIXTURE_H_
#define TESSARIN_TESTS_VRP_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::testing {

// One VRP: prefix as written, authorised ASN, maximum length as the family
// writes it, trust anchor.
struct VrpLine {
  std::string prefix;
  int64_t asn;
  int max_length;
  std::string ta;
};

// Adds `vrps` and `vrp_lengths` holding `lines` to the database file `path`
// and sets routes.rpki (added when missing) for every route from the VRPs
// that cover it, each computed on its own by a plain scan of `lines`.
// Throws std::runtime_error when a prefix does not read or a statement
// fails.
void write_vrps(const std::filesystem::path& path,
                const std::vector<VrpLine>& lines);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_VRP_FIXTURE_H_
