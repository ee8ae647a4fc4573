// The dates a page gives for its data: read from the record of a download
// (a date in the file's name, the publisher's Last-Modified, else the day it
// was fetched) and put in words.
#include "page/source_dates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sqlite_handles.h"
#include "lookups/directory.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

TEST(DataAges, TakeTheFilesOwnDateBeforeTheFetchDate) {
  struct Case {
    const char* url;
    const char* fetched_at;
    const char* last_modified;
    const char* date;
    bool date_is_fetch;
  } cases[] = {
      {"https://publicdata.caida.org/datasets/as-relationships/serial-2/"
       "20261201.as-rel2.txt.bz2",
       "2026-12-18T09:00:00Z", "Tue, 02 Dec 2026 10:00:00 GMT", "2026-12-01",
       false},
      {"https://www.ris.ripe.net/dumps/riswhoisdump.IPv4.gz",
       "2026-12-18T09:00:00Z", "Thu, 17 Dec 2026 08:00:00 GMT", "2026-12-17",
       false},
      {"https://console.rpki-client.org/vrps.json", "2026-12-18T09:00:00Z", "",
       "2026-12-18", true},
      // Digits that are no date, and a Last-Modified that does not parse.
      {"https://example.net/asn-99999999.txt", "2026-01-31T00:00:00Z",
       "yesterday", "2026-01-31", true},
      {"https://example.net/x", "", "", "", false},
  };
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  run_sql(file,
          "CREATE TABLE asn (asn, name, type, location);"
          "CREATE TABLE directory_sources (name, url, fetched_at, etag, "
          "last_modified, bytes, rows, licence);");
  for (const Case& c : cases) {
    run_sql(file, "INSERT INTO directory_sources VALUES ('s', '" +
                      std::string(c.url) + "', '" + c.fetched_at + "', '', '" +
                      c.last_modified + "', 0, 0, '')");
  }
  Connection db = open_directory_for_reading(file.string());
  const std::vector<DataAge> ages = read_data_ages(db.get());
  ASSERT_EQ(ages.size(), std::size(cases));
  for (size_t i = 0; i < ages.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    EXPECT_EQ(ages[i].date, cases[i].date);
    EXPECT_EQ(ages[i].date_is_fetch, cases[i].date_is_fetch);
  }
}

TEST(DataAges, ADirectoryWithoutARecordOfDownloadsHasNone) {
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  run_sql(file, "CREATE TABLE asn (asn, name, type, location)");
  Connection db = open_directory_for_reading(file.string());
  EXPECT_TRUE(read_data_ages(db.get()).empty());
}

TEST(SourceDates, SayWhichDateTheReaderIsGiven) {
  const std::vector<DataAge> ages = {
      {"ris-v4", "2026-12-17", false},   {"ris-v6", "2026-12-17", false},
      {"rpki", "2026-12-18", true},      {"relationships", "2026-12-01", false},
      {"peeringdb", "2026-12-16", true}, {"ripe", "2026-12-17", false},
  };
  const std::vector<DataAge> split = {{"ris-v4", "2026-12-17", false},
                                      {"ris-v6", "2026-12-16", false},
                                      {"ris-v7", "2026-12-18", true}};
  struct Case {
    const std::vector<DataAge>* ages;
    const char* prefix;
    const char* words;
  } cases[] = {
      {&ages, "ris", "of 2026-12-17"},
      {&ages, "rpki", "fetched 2026-12-18"},
      {&ages, "relationships", "of 2026-12-01"},
      {&ages, "iplocation", ""},
      {&split, "ris",
       "of 2026-12-17 (ris-v4), 2026-12-16 (ris-v6) and fetched 2026-12-18 "
       "(ris-v7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(source_date_words(*c.ages, c.prefix), c.words);
  }
  EXPECT_EQ(address_dates_html(ages, false),
            "    <p class=\"address-dates\" id=\"address-dates\">Routes: RIS "
            "routing snapshot of 2026-12-17.</p>\n");
  EXPECT_EQ(address_dates_html({}, true), "");
  // The exchanges' date only where the directory holds them, and not the
  // directory's own PeeringDB source of network names.
  std::vector<DataAge> with_exchanges = ages;
  with_exchanges.push_back({"peeringdb-ixpfx", "2026-12-18", true});
  with_exchanges.push_back({"peeringdb-netixlan", "2026-12-18", true});
  EXPECT_EQ(address_dates_html(with_exchanges, true, true),
            "    <p class=\"address-dates\" id=\"address-dates\">Routes: RIS "
            "routing snapshot of 2026-12-17. RPKI: validated ROA payloads "
            "fetched 2026-12-18. IX peering LANs: PeeringDB exchange data "
            "fetched 2026-12-18.</p>\n");
  EXPECT_EQ(address_dates_html(with_exchanges, false, false),
            address_dates_html(ages, false));
}

}  // namespace
}  // namespace tessarin::testing
