// How old each part of a downloaded directory is: the date of the data each
// source gave, read from the directory's record of its downloads, so that a
// page can tell a fresh answer from a stale one.
#ifndef TESSARIN_LOOKUPS_DATA_AGES_H_
#define TESSARIN_LOOKUPS_DATA_AGES_H_

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

struct DataAge {
  std::string source;  // the download's name: "ris-v4", "relationships", ...
  // "2026-12-01": the data's own date where the copy has one (a date in its
  // file name, else the publisher's Last-Modified), else the day it was
  // fetched; empty when neither can be read.
  std::string date;
  bool date_is_fetch = false;  // `date` is the day it was fetched
};

// Every source recorded in the table directory_sources of `db`, in the
// order recorded; empty when the directory has no such table (a directory
// built from files named on the command line). Throws Failure on an engine
// failure.
std::vector<DataAge> read_data_ages(sqlite3* db);

// The ages among `ages` whose source name starts with `prefix` ("ris" finds
// ris-v4 and ris-v6).
std::vector<DataAge> ages_of(const std::vector<DataAge>& ages,
                             std::string_view prefix);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_DATA_AGES_H_
