// Directory files with the AS relationships (base/links_table.h) for the AS
// page's tests, written as tessarin-directory writes them: both directions
// of every link, and the counts and customer cone of every AS in them.
#ifndef TESSARIN_TESTS_LINKS_FIXTURE_H_
#define TESSARIN_TESTS_LINKS_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::testing {

// One link as the publisher writes it: `first` is the provider of
// `second`, or, with `peering`, the two are peer networks; `source` as
// written, "" for none (stored as NULL).
struct LinkLine {
  int64_t first;
  int64_t second;
  bool peering = false;
  std::string source = "bgp";
};

// `count` customers of `provider`, from `first_customer` up, each seen by
// "bgp": a relation of any size for tests of the limits.
std::vector<LinkLine> customers_of(int64_t provider, int64_t first_customer,
                                   int count);

// Adds `links` and `link_counts` to the database file `path` holding both
// directions of each of `lines` (no repeats), and the counts of every AS
// in them, the cones counted by walking from each AS down its customers.
// Throws std::runtime_error when a statement fails.
void write_links(const std::filesystem::path& path,
                 const std::vector<LinkLine>& lines);

// Adds the table directory_sources as a download writes it, one row per
// source: its name, URL, the day it was fetched and Last-Modified.
struct SourceLine {
  std::string name;
  std::string url;
  std::string fetched_at;
  std::string last_modified;
};
void write_sources(const std::filesystem::path& path,
                   const std::vector<SourceLine>& sources);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_LINKS_FIXTURE_H_
