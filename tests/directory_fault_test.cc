// The console when its directory file misbehaves under it:
// replaced, locked by another writer, damaged or not a database; and proof
// that serving searches and exports never changes the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;
// 3,000 rows, about 60 pages: enough that damage in the middle of the file
// lands in table pages a full scan must read.
constexpr char kDirectory[] = R"sql(
  CREATE TABLE asn (asn, name, type, location);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  INSERT INTO asn SELECT 'AS' || (64000 + i), 'Network ' || i || ' ' ||
    hex(randomblob(20)), 'NSP', 'DE' FROM n;
)sql";
constexpr char kKnownRow[] =
    "<td><a class=\"asn-link\" href=\"/as/64001\">AS64001</a></td>";

struct Timed {
  HttpReply reply;
  double seconds;
};

std::future<Timed> search_in_background(int port, std::string target) {
  return std::async(std::launch::async, [port, target] {
    auto started = std::chrono::steady_clock::now();
    HttpReply reply = post_search(port, target, "", "ASN");
    std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - started;
    return Timed{reply, took.count()};
  });
}

// Another program writing the directory: an exclusive transaction keeps
// every reader out until the connection closes.
class ExclusiveWriter {
 public:
  explicit ExclusiveWriter(const fs::path& file) {
    sqlite3* raw = nullptr;
    int opened = sqlite3_open(file.c_str(), &raw);
    db_.reset(raw);
    if (opened != SQLITE_OK ||
        sqlite3_exec(db_.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
      throw std::runtime_error(std::string("cannot lock: ") +
                               sqlite3_errmsg(db_.get()));
    }
  }

 private:
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db_{nullptr,
                                                         sqlite3_close};
};

// One console over one folder; each test installs the directory it needs.
class DirectoryFaults : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() {
    start_console([](const fs::path& dir) { install_sql(dir, kDirectory); });
  }
};

TEST_F(DirectoryFaults, ReplacedFileIsUsedFromTheNextSearch) {
  struct Generation {
    const char* sql;
    const char* row;
  } generations[] = {
      {"CREATE TABLE asn (asn, name, type, location);"
       "INSERT INTO asn VALUES ('AS64496', 'First Networks', 'NSP', 'DE');",
       "<td><a class=\"asn-link\" href=\"/as/64496\">AS64496</a></td><td>First "
       "Networks</td>"},
      // Another shape: an extra column, the ASN stored as an integer.
      {"CREATE TABLE asn (asn, name, type, location, since);"
       "INSERT INTO asn VALUES (64511, 'Second Networks', 'Content', 'FR', "
       "2024);",
       "<td><a class=\"asn-link\" href=\"/as/64511\">64511</a></td><td>Second "
       "Networks</td>"},
      {"CREATE TABLE asn (asn, name, type, location);"
       "INSERT INTO asn VALUES ('AS65551', 'Third Networks', 'NSP', 'JP');",
       "<td><a class=\"asn-link\" href=\"/as/65551\">AS65551</a></td><td>Third "
       "Networks</td>"},
  };
  const char* previous = nullptr;
  for (const Generation& generation : generations) {
    SCOPED_TRACE(generation.row);
    install_sql(dir(), generation.sql);
    HttpReply page = post_search(port(), "/", "", "ASN");
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find(generation.row), std::string::npos);
    HttpReply csv = post_search(port(), "/export_csv", "Networks", "Name");
    ASSERT_EQ(csv.status, 200) << csv.body;
    EXPECT_EQ(std::count(csv.body.begin(), csv.body.end(), '\n'), 2)
        << csv.body;
    if (previous != nullptr) {
      EXPECT_EQ(page.body.find(previous), std::string::npos) << previous;
    }
    previous = generation.row;
  }
}

TEST_F(DirectoryFaults, DamagedFilesFailWithTheEngineMessage) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    const char* message;
  } cases[] = {
      {"middle third overwritten",
       [](std::string bytes) {
         size_t third = bytes.size() / 3;
         std::fill_n(bytes.begin() + third, third, '\xA5');
         return bytes;
       },
       "database disk image is malformed"},
      {"cut to half its length",
       [](const std::string& bytes) {
         return bytes.substr(0, bytes.size() / 2);
       },
       "database disk image is malformed"},
      {"a text file",
       [](const std::string&) {
         return std::string("asn,name,type,location\nAS64496,Example,NSP,DE\n");
       },
       "file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install(dir(), [&c](const fs::path& file) {
      run_sql(file, kDirectory);
      std::string bytes = c.damage(read_file(file));
      std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    });
    for (const char* target : {"/", "/export_csv"}) {
      HttpReply reply = post_search(port(), target, "", "ASN");
      EXPECT_EQ(reply.status, 500) << target;
      EXPECT_NE(reply.body.find(c.message), std::string::npos) << reply.body;
      EXPECT_NE(reply.body.find("DirectoryError"), std::string::npos);
    }
    EXPECT_EQ(request(port(), "GET", "/").status, 200);
  }
  // A good file in its place serves without a restart.
  install_sql(dir(), kDirectory);
  HttpReply reply = post_search(port(), "/", "AS64001", "ASN");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find(kKnownRow), std::string::npos);
}

// A value the scan cannot read (text that is not valid UTF-8) in row
// `bad_row` of 60,000, about 1.7 MB of CSV. The export goes out as it is
// read, after its first megabyte is ready: a failure before that gets the
// diagnostic page, a failure after it cuts the answer off, which a client
// sees as a chunked body without its last chunk and a reset, never as a
// whole file; the request log says so. The page is built whole first.
TEST_F(DirectoryFaults, UnreadableValueFailsTheAnswerItReaches) {
  struct Case {
    const char* target;
    int bad_row;
    int status;
    bool cut_off;
  } cases[] = {
      {"/export_csv", 100, 500, false},
      {"/export_csv", 50000, 200, true},
      {"/", 50000, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + ", row " + std::to_string(c.bad_row));
    install_sql(dir(),
                "CREATE TABLE asn (asn, name, type, location);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                "n WHERE i < 60000) INSERT INTO asn SELECT 'AS' || i, CASE i "
                "WHEN " +
                    std::to_string(c.bad_row) +
                    " THEN CAST(x'4EFF' AS TEXT) ELSE 'Network ' || i END, "
                    "'NSP', 'DE' FROM n;");
    size_t log_before = console().log().size();
    HttpReply reply = post_search(port(), c.target, "", "ASN");
    EXPECT_EQ(reply.status, c.status) << reply.raw.substr(0, 300);
    std::string log = console().log().substr(log_before);
    EXPECT_NE(log.find("DirectoryError (datatype mismatch)"), std::string::npos)
        << log;
    if (c.cut_off) {
      EXPECT_TRUE(reply.chunked);
      EXPECT_FALSE(reply.complete);
      // Every row before the bad one, at least the first megabyte of them.
      EXPECT_GT(reply.raw.size(), size_t{1024 * 1024});
      EXPECT_EQ(reply.raw.find("AS" + std::to_string(c.bad_row) + ","),
                std::string::npos);
      EXPECT_NE(log.find("\" 200 - answer cut off: producing it failed after "),
                std::string::npos)
          << log;
    } else {
      EXPECT_TRUE(reply.complete);
      EXPECT_NE(reply.body.find("decode text"), std::string::npos);
    }
  }
}

// The engine waits up to 5 s for a writer's lock. Two requests at once show
// that each waits on its own: neither queues behind the other.
TEST_F(DirectoryFaults, LockedFileWaitsFiveSecondsThenFails) {
  struct Case {
    int hold_seconds;
    int status;
    double at_least, at_most;  // seconds each request may take
    const char* shows;
  } cases[] = {
      // Held well past the engine's 5 s, so that a request the loaded
      // machine starts a second late still finds it locked to the end.
      {8, 500, 4.5, 8.0, "database is locked"},
      {2, 200, 1.5, 4.5, "AS64001"},
  };
  install_sql(dir(), kDirectory);
  for (const Case& c : cases) {
    SCOPED_TRACE("lock held for " + std::to_string(c.hold_seconds) + " s");
    auto writer = std::make_unique<ExclusiveWriter>(dir() / "asn.db");
    std::vector<std::future<Timed>> requests;
    for (const char* target : {"/", "/export_csv"}) {
      requests.push_back(search_in_background(port(), target));
    }
    std::this_thread::sleep_for(std::chrono::seconds(c.hold_seconds));
    writer.reset();
    for (auto& pending : requests) {
      Timed timed = pending.get();
      EXPECT_EQ(timed.reply.status, c.status) << timed.reply.body;
      EXPECT_NE(timed.reply.body.find(c.shows), std::string::npos);
      EXPECT_GE(timed.seconds, c.at_least);
      EXPECT_LE(timed.seconds, c.at_most);
    }
  }
  EXPECT_NE(console().log().find("database is locked"), std::string::npos);
}

// Searches, exports, a failing search and a burst of searches at once, over
// a file in each journal mode: none leaves a trace on the file or beside it.
TEST_F(DirectoryFaults, ServingNeverWritesTheDirectory) {
  struct Request {
    std::string target, term, field;
    int status;
  };
  const std::vector<Request> requests = {
      {"/", "", "ASN", 200},
      {"/", "network", "Name", 200},
      {"/", "NSP", "Type", 200},
      {"/", "DE", "Location", 200},
      {"/", "", "Country", 200},
      {"/export_csv", "", "ASN", 200},
      {"/export_csv", "640", "ASN", 200},
      // Beyond the engine's limit on LIKE patterns: a failed statement.
      {"/", std::string(60000, 'x'), "Name", 500},
  };
  for (const char* journal_mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journal_mode);
    install_sql(dir(), std::string(kDirectory) +
                           "PRAGMA journal_mode=" + journal_mode + ";");
    FileState before = state_of(dir());
    for (const Request& r : requests) {
      EXPECT_EQ(post_search(port(), r.target, r.term, r.field).status, r.status)
          << r.target << " " << r.term.substr(0, 10) << " " << r.field;
    }
    std::vector<std::future<Timed>> burst;
    for (int i = 0; i < 8; ++i)
      burst.push_back(search_in_background(port(), "/"));
    for (auto& pending : burst) EXPECT_EQ(pending.get().reply.status, 200);
    // Connections that close at the same moment can each see the other
    // still reading, and then neither removes SQLite's write-ahead log and
    // shared-memory files; the next connection to close alone does. One
    // more search, alone, so that what is compared is the directory itself.
    EXPECT_EQ(post_search(port(), "/", "", "ASN").status, 200);
    expect_unchanged(before, state_of(dir()));
  }
}

}  // namespace
}  // namespace tessarin::testing
