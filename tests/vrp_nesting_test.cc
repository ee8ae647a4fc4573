// VRPs that nest many levels deep, in both families, built by
// tessarin-directory: each start's enclosing length against a brute-force
// count, and the VRPs the address search finds covering a term, by the
// enclosing lengths and by the walk older files need, against every VRP
// checked one by one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/ip_prefix.h"
#include "base/sqlite_handles.h"
#include "directory_builder/build.h"
#include "lookups/directory.h"
#include "lookups/vrp_lookup.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"
#include "tests/fixture_db.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

std::string ipv4_text(uint32_t address) {
  return std::to_string(address >> 24) + "." +
         std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." +
         std::to_string(address & 0xff);
}

std::string roa_text(const std::string& prefix, int64_t asn, int max_length) {
  return prefix + " AS" + std::to_string(asn) + " up to " +
         std::to_string(max_length);
}

// Random prefixes inside two IPv4 /8s and one IPv6 /32, so that most hold
// or sit inside others, each with one to three ASNs and maximum lengths at
// or above their own; plus ::/8, which holds all IPv4 space in the 16-byte
// form, and 0.0.0.0/0.
std::vector<VrpLine> nested_vrps(std::mt19937& random) {
  std::vector<VrpLine> vrps = {{0, "::/8", 8}, {64500, "0.0.0.0/0", 0}};
  std::set<std::string> kept;  // each (prefix, ASN, maximum length) once
  const auto add = [&](const std::string& prefix, int bits, int longest) {
    const int origins = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < origins; ++i) {
      const int max_length =
          std::min(longest, bits + static_cast<int>(random() % 3));
      const int64_t asn = 64496 + static_cast<int64_t>(random() % 4);
      if (kept.insert(roa_text(prefix, asn, max_length)).second) {
        vrps.push_back({asn, prefix, max_length});
      }
    }
  };
  for (int i = 0; i < 400; ++i) {
    const int bits = 8 + static_cast<int>(random() % 21);  // 8 to 28
    const uint32_t base = (i % 2 ? 10u : 11u) << 24;
    const uint32_t address =
        (base | (random() & 0xffffff)) & ~(0xffffffffu >> bits);
    add(ipv4_text(address).append("/").append(std::to_string(bits)), bits, 32);
  }
  for (int i = 0; i < 150; ++i) {
    const int bits = 32 + static_cast<int>(random() % 17);  // 32 to 48
    const uint32_t group = static_cast<uint32_t>(random() & 0xffff) &
                           ~(0xffffu >> (bits - 32)) & 0xffff;
    char text[40];
    std::snprintf(text, sizeof text, "2001:db8:%x::/%d", group, bits);
    add(text, bits, 128);
  }
  return vrps;
}

// Every VRP of `vrps` covering `term`, checked one by one, in the order the
// lookup gives them: shortest first, then by ASN and maximum length.
std::vector<std::string> covering_by_brute_force(
    const std::vector<VrpLine>& vrps, const IpPrefix& term) {
  struct Found {
    int bits;
    int64_t asn;
    int max_length;
    std::string text;
  };
  std::vector<Found> found;
  for (const VrpLine& vrp : vrps) {
    const IpPrefix prefix = *parse_ip_prefix(vrp.prefix);
    if (prefix.is_v4 != term.is_v4 || prefix.bits > term.bits) continue;
    if (prefix_of(term.first, prefix.bits).first != prefix.first) continue;
    found.push_back({prefix.bits, vrp.asn, vrp.max_length,
                     roa_text(vrp.prefix, vrp.asn, vrp.max_length)});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.bits != b.bits) return a.bits < b.bits;
    if (a.asn != b.asn) return a.asn < b.asn;
    return a.max_length < b.max_length;
  });
  std::vector<std::string> texts;
  for (const Found& f : found) texts.push_back(f.text);
  return texts;
}

// Terms near and inside the VRPs: addresses and prefixes in both /8s and
// the /32, and some far from every VRP.
std::vector<std::string> terms(std::mt19937& random) {
  std::vector<std::string> texts = {"9.9.9.9", "192.0.2.1",  "2001:db9::1",
                                    "::1",     "11.0.0.0/8", "10.0.0.0/7"};
  for (int i = 0; i < 300; ++i) {
    const uint32_t address =
        ((i % 2 ? 10u : 11u) << 24) | (random() & 0xffffff);
    std::string text = ipv4_text(address);
    if (i % 3 == 0) text.append("/").append(std::to_string(8 + random() % 25));
    texts.push_back(text);
  }
  for (int i = 0; i < 100; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "2001:db8:%x:%x::%x",
                  static_cast<unsigned>(random() & 0xffff),
                  static_cast<unsigned>(random() & 0xffff),
                  static_cast<unsigned>(random() & 0xffff));
    std::string term = text;
    if (i % 4 == 0) term.append("/").append(std::to_string(32 + random() % 33));
    texts.push_back(term);
  }
  return texts;
}

std::vector<std::string> covering_by_lookup(const fs::path& file,
                                            const IpPrefix& term) {
  Connection db = open_directory_for_reading(file.string());
  VrpLookup lookup(db.get());
  std::vector<std::string> texts;
  for (const Roa& roa : lookup.covering(term)) {
    texts.push_back(roa_text(roa.prefix, roa.asn, roa.max_length));
  }
  return texts;
}

TEST(VrpNesting, BuiltLengthsAndLookupsMatchBruteForce) {
  std::mt19937 random(64511);
  const std::vector<VrpLine> vrps = nested_vrps(random);
  TempDir dir;
  const fs::path csv = dir.path() / "vrps.csv";
  {
    std::ofstream out(csv);
    out << "ASN,IP Prefix,Max Length,Trust Anchor\n";
    for (const VrpLine& vrp : vrps) {
      out << "AS" << vrp.asn << "," << vrp.prefix << "," << vrp.max_length
          << "," << vrp.ta << "\n";
    }
  }
  const fs::path built = dir.path() / "built.db";
  directory_builder::build_directory(
      built, {{builder_fixture("asn.txt"), std::nullopt}, {csv, std::nullopt}},
      {});
  const fs::path written = dir.path() / "written.db";
  write_vrps(written, vrps);
  constexpr char kLengths[] =
      "SELECT hex(first) || ' ' || bits || ' ' || "
      "ifnull(enclosing_bits, '-') FROM vrps ORDER BY first, bits";
  const std::vector<std::string> lengths = query_rows(built, kLengths);
  ASSERT_GT(lengths.size(), 500u);
  EXPECT_EQ(lengths, query_rows(written, kLengths));
  // Most IPv4 starts lie inside other IPv4 VRPs, many levels deep.
  EXPECT_GT(std::stoi(query_rows(built,
                                 "SELECT count(*) FROM vrps "
                                 "WHERE enclosing_bits > 96")
                          .at(0)),
            300);

  // The same file without the column: the walk the search falls back to.
  const fs::path walked = dir.path() / "walked.db";
  fs::copy_file(built, walked);
  run_sql(walked, "ALTER TABLE vrps DROP COLUMN enclosing_bits;");

  for (const std::string& text : terms(random)) {
    SCOPED_TRACE(text);
    const IpPrefix term = *parse_ip_prefix(text);
    const std::vector<std::string> expected =
        covering_by_brute_force(vrps, term);
    EXPECT_EQ(covering_by_lookup(built, term), expected);
    EXPECT_EQ(covering_by_lookup(walked, term), expected);
  }
}

}  // namespace
}  // namespace tessarin::testing
