// The address search's export as it is sent: the same bytes whichever way
// the directory lets the origins' rows be found, and, for a client that
// goes away in the middle of an export far larger than memory, the work
// stopped with nothing left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

const std::vector<RouteLine> kRoutes = {
    {64501, "10.0.1.0/24", 200},      {64503, "10.0.3.0/24", 120},
    {64504, "10.0.3.0/24", 15},       {64510, "198.51.100.0/22", 250},
    {64512, "198.51.101.128/25", 10}, {64520, "2001:db8::/32", 400},
};

constexpr char kRows[] = R"sql(
  INSERT INTO asn VALUES
    ('AS64501', 'Narrow Net', 'Access', 'FR', 1, 0),
    ('as64503', 'Shared <One>', 'NSP', 'JP', 1, 0),
    (64510, 'Block Holder, Inc.', 'NSP', 'US', 1, 0),
    ('AS64512', 'Upper "Quarter"', NULL, '', 1, 0),
    ('64520', 'Six Net', 'NSP', 'SE', 0, 1.5);
)sql";

constexpr char kExpected[] =
    "query,prefix,peers,rpki,exchange,asn,name,type,location,routes_v4,routes_"
    "v6\r\n"
    "10.0.3.9,10.0.3.0/24,120,,,as64503,Shared <One>,NSP,JP,1,0\r\n"
    "10.0.3.9,10.0.3.0/24,15,,,AS64504,,,,,\r\n"
    "192.0.2.1,,,,,,,,,,\r\n"
    "198.51.101.0/24,198.51.100.0/22,250,,,64510,\"Block Holder, "
    "Inc.\",NSP,US,1,0\r\n"
    "198.51.101.0/24,198.51.101.128/25,10,,,AS64512,\"Upper "
    "\"\"Quarter\"\"\",,,1,0\r\n"
    "::/0,2001:db8::/32,400,,,64520,Six Net,NSP,SE,0,1.5\r\n"
    "10.0.1.0/24,10.0.1.0/24,200,,,AS64501,Narrow Net,Access,FR,1,0\r\n"
    "0.0.0.0/0,10.0.1.0/24,200,,,AS64501,Narrow Net,Access,FR,1,0\r\n"
    "0.0.0.0/0,10.0.3.0/24,120,,,as64503,Shared <One>,NSP,JP,1,0\r\n"
    "0.0.0.0/0,10.0.3.0/24,15,,,AS64504,,,,,\r\n"
    "0.0.0.0/0,198.51.100.0/22,250,,,64510,\"Block Holder, "
    "Inc.\",NSP,US,1,0\r\n"
    "0.0.0.0/0,198.51.101.128/25,10,,,AS64512,\"Upper "
    "\"\"Quarter\"\"\",,,1,0\r\n";

TEST(AddressExport, SameBytesWhicheverWayTheOriginsRowsAreFound) {
  struct Case {
    const char* shape;
    const char* create;
    bool asn_index;
  } cases[] = {
      {"index on asn",
       "CREATE TABLE asn (asn, name, type, location, "
       "routes_v4, routes_v6);",
       true},
      {"no index: rows found by rowid",
       "CREATE TABLE asn (asn, name, type, "
       "location, routes_v4, routes_v6);",
       false},
      {"no index, no rowid: rows kept whole",
       "CREATE TABLE asn (asn, name PRIMARY KEY, type, location, routes_v4, "
       "routes_v6) WITHOUT ROWID;",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    TempDir dir;
    const fs::path file = dir.path() / "asn.db";
    run_sql(file, c.create);
    run_sql(file, kRows);
    write_routes(file, kRoutes, {true, c.asn_index});
    Settings settings;
    settings.db_file = file.string();
    InProcessConsole console(settings);
    HttpReply csv = post_search(
        console.port(), "/export_csv",
        "10.0.3.9 192.0.2.1 198.51.101.0/24 ::/0 10.0.1.0/24 0.0.0.0/0", "IP");
    ASSERT_EQ(csv.status, 200) << csv.body;
    EXPECT_TRUE(csv.chunked);
    EXPECT_EQ(csv.body, kExpected);
  }
}

TEST(AddressExport, AClientThatGoesAwayStopsTheWork) {
  // 200,000 routes, asked for a thousand times over: 200 million records,
  // some 10 GB of CSV, which only a streamed export could start to send at
  // all, and which takes far longer to write than the wait below.
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  run_sql(file, "CREATE TABLE asn (asn, name, type, location);");
  write_routes(file, host_routes(200000, 64512, 1000, 50));
  std::string terms;
  for (int i = 0; i < 1000; ++i) terms += "0.0.0.0/0 ";
  Settings settings;
  settings.db_file = file.string();
  InProcessConsole console(settings);
  const size_t threads_before = thread_count();

  const size_t taken =
      read_some_then_close(console.port(),
                           post_request(console.port(), "/export_csv",
                                        "search_by=IP&search_term=" + terms),
                           4 * 1024 * 1024);
  ASSERT_EQ(taken >= 4 * 1024 * 1024, true) << "the export ended early";

  // The answer's thread and its writer end, and the read transaction with
  // them; the request thread may idle a little before it goes.
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (steady_clock::now() < deadline &&
         (console.log().find("answer cut off") == std::string::npos ||
          !exclusive_lock_free(file) || thread_count() > threads_before)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(console.log().find("\"POST /export_csv HTTP/1.1\" 200 - answer cut "
                               "off: the client closed the connection after "),
            std::string::npos)
      << console.log();
  EXPECT_TRUE(exclusive_lock_free(file)) << "a read transaction was left";
  EXPECT_LE(thread_count(), threads_before) << "a thread was left running";
}

}  // namespace
}  // namespace tessarin::testing
