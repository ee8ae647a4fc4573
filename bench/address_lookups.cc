// Times the address search's lookups exactly as the console's handler runs
// them (lookups/address_search.h: one connection, the longest-prefix match
// of every term, the directory rows of the origins), without the HTTP layer
// and the page, and prints the median over rounds as one line:
//   terms <n> covered <c> search_seconds <s> lookups_per_second <r>
//   match_seconds <m>
// where m is the longest-prefix matches alone on one warm connection.
// usage: address_lookups DB TERMS_FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "lookups/address_search.h"
#include "lookups/directory.h"
#include "lookups/route_lookup.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DB TERMS_FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string db_file = argv[1];
  std::ifstream in(argv[2]);
  std::stringstream text;
  text << in.rdbuf();
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;

  const tessarin::AddressTerms read = tessarin::read_address_terms(text.str());
  if (!read.refusal.empty()) {
    std::fprintf(stderr, "%s\n", read.refusal.c_str());
    return 1;
  }
  try {
    std::vector<double> seconds;
    size_t found = 0;
    for (int round = 0; round <= rounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      const tessarin::AddressSearch search = tessarin::search_addresses(
          read.terms, tessarin::kMaxListedRoutes, db_file);
      const std::chrono::duration<double> took =
          std::chrono::steady_clock::now() - start;
      if (round == 0) {  // warms the page cache
        for (const tessarin::TermRoutes& term : search.terms) {
          found += term.match.covering.has_value();
        }
        continue;
      }
      seconds.push_back(took.count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];

    // The longest-prefix matches alone, on one warm connection: what the
    // routes cost without the connection and the origins' rows.
    tessarin::Connection db = tessarin::open_directory_for_reading(db_file);
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    tessarin::RouteLookup lookup(db.get());
    std::vector<double> match_seconds;
    for (int round = 0; round <= rounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (const tessarin::AddressTerm& term : read.terms) {
        lookup.match(term.prefix, tessarin::kMaxListedRoutes);
      }
      const std::chrono::duration<double> took =
          std::chrono::steady_clock::now() - start;
      if (round > 0) match_seconds.push_back(took.count());
    }
    std::sort(match_seconds.begin(), match_seconds.end());
    std::printf(
        "terms %zu covered %zu search_seconds %.6f lookups_per_second %.0f "
        "match_seconds %.6f\n",
        read.terms.size(), found, median,
        static_cast<double>(read.terms.size()) / median,
        match_seconds[match_seconds.size() / 2]);
  } catch (const tessarin::Failure& failure) {
    std::fprintf(stderr, "%s: %s\n", failure.kind().c_str(), failure.what());
    return 1;
  }
  return 0;
}
