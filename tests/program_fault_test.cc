// The real console program when its directory file misbehaves under it:
// replaced, locked by another writer, damaged, not a database, read-only, or
// missing from a folder it may not write; and proof that serving searches
// and exports never changes the file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;
constexpr int kPort = kConsolePort;

// 3,000 rows, about 60 pages: enough that damage in the middle of the file
// lands in table pages a full scan must read.
constexpr char kDirectory[] = R"sql(
  CREATE TABLE asn (asn, name, type, location);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  INSERT INTO asn SELECT 'AS' || (64000 + i), 'Network ' || i || ' ' ||
    hex(randomblob(20)), 'NSP', 'DE' FROM n;
)sql";
constexpr char kKnownRow[] = "<td>AS64001</td>";

// Puts a new `asn.db` into `dir` the way a careful user does: the file is
// written completely under another name and then renamed over the old one.
void install(const fs::path& dir,
             const std::function<void(const fs::path&)>& write) {
  fs::path fresh = dir / "asn.db.new";
  fs::remove(fresh);
  write(fresh);
  fs::rename(fresh, dir / "asn.db");
}

void install_sql(const fs::path& dir, const std::string& sql) {
  install(dir, [&sql](const fs::path& file) { run_sql(file, sql); });
}

HttpReply post_search(std::string_view target, std::string_view term,
                      std::string_view field) {
  return post(
      kPort, target,
      "search_term=" + std::string(term) + "&search_by=" + std::string(field));
}

struct Timed {
  HttpReply reply;
  double seconds;
};

std::future<Timed> search_in_background(std::string target) {
  return std::async(std::launch::async, [target] {
    auto started = std::chrono::steady_clock::now();
    HttpReply reply = post_search(target, "", "ASN");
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

// What a write would change about the directory file, and the engine's
// companion files (journal, WAL, shared memory) a write would leave.
struct FileState {
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  std::string contents;
  std::vector<std::string> companions;
};

FileState state_of(const fs::path& dir) {
  FileState state;
  struct stat info {};
  if (stat((dir / "asn.db").c_str(), &info) == 0) {
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified_ns =
        info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    state.changed_ns =
        info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
  }
  state.contents = read_file(dir / "asn.db");
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("asn.db") && name != "asn.db") {
      state.companions.push_back(name);
    }
  }
  std::sort(state.companions.begin(), state.companions.end());
  return state;
}

void expect_unchanged(const FileState& before, const FileState& after) {
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified_ns, before.modified_ns);
  EXPECT_EQ(after.changed_ns, before.changed_ns);
  EXPECT_TRUE(after.contents == before.contents) << "the bytes changed";
  EXPECT_EQ(after.companions, before.companions);
}

// One console over one folder; each test installs the directory it needs.
class ProgramFaultDirectory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    install_sql(dir_->path(), kDirectory);
    console_ = new ConsoleProcess(dir_->path());
    ASSERT_TRUE(console_->wait_until_listening()) << console_->standard_error();
  }
  static void TearDownTestSuite() {
    delete console_;
    delete dir_;
  }
  static const fs::path& dir() { return dir_->path(); }
  static TempDir* dir_;
  static ConsoleProcess* console_;
};
TempDir* ProgramFaultDirectory::dir_ = nullptr;
ConsoleProcess* ProgramFaultDirectory::console_ = nullptr;

TEST_F(ProgramFaultDirectory, ReplacedFileIsUsedFromTheNextSearch) {
  struct Generation {
    const char* sql;
    const char* row;
  } generations[] = {
      {"CREATE TABLE asn (asn, name, type, location);"
       "INSERT INTO asn VALUES ('AS64496', 'First Networks', 'NSP', 'DE');",
       "<td>AS64496</td><td>First Networks</td>"},
      // Another shape: an extra column, the ASN stored as an integer.
      {"CREATE TABLE asn (asn, name, type, location, since);"
       "INSERT INTO asn VALUES (64511, 'Second Networks', 'Content', 'FR', "
       "2024);",
       "<td>64511</td><td>Second Networks</td>"},
      {"CREATE TABLE asn (asn, name, type, location);"
       "INSERT INTO asn VALUES ('AS65551', 'Third Networks', 'NSP', 'JP');",
       "<td>AS65551</td><td>Third Networks</td>"},
  };
  const char* previous = nullptr;
  for (const Generation& generation : generations) {
    SCOPED_TRACE(generation.row);
    install_sql(dir(), generation.sql);
    HttpReply page = post_search("/", "", "ASN");
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find(generation.row), std::string::npos);
    HttpReply csv = post_search("/export_csv", "Networks", "Name");
    ASSERT_EQ(csv.status, 200) << csv.body;
    EXPECT_EQ(std::count(csv.body.begin(), csv.body.end(), '\n'), 2)
        << csv.body;
    if (previous != nullptr) {
      EXPECT_EQ(page.body.find(previous), std::string::npos) << previous;
    }
    previous = generation.row;
  }
}

TEST_F(ProgramFaultDirectory, DamagedFilesFailWithTheEngineMessage) {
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
      HttpReply reply = post_search(target, "", "ASN");
      EXPECT_EQ(reply.status, 500) << target;
      EXPECT_NE(reply.body.find(c.message), std::string::npos) << reply.body;
      EXPECT_NE(reply.body.find("DirectoryError"), std::string::npos);
    }
    EXPECT_EQ(request(kPort, "GET", "/").status, 200);
  }
  // A good file in its place serves without a restart.
  install_sql(dir(), kDirectory);
  HttpReply reply = post_search("/", "AS64001", "ASN");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find(kKnownRow), std::string::npos);
}

// The engine waits up to 5 s for a writer's lock. Two requests at once show
// that each waits on its own: neither queues behind the other.
TEST_F(ProgramFaultDirectory, LockedFileWaitsFiveSecondsThenFails) {
  struct Case {
    int hold_seconds;
    int status;
    double at_least, at_most;  // seconds each request may take
    const char* shows;
  } cases[] = {
      {6, 500, 4.5, 8.0, "database is locked"},
      {2, 200, 1.5, 4.5, "AS64001"},
  };
  install_sql(dir(), kDirectory);
  for (const Case& c : cases) {
    SCOPED_TRACE("lock held for " + std::to_string(c.hold_seconds) + " s");
    auto writer = std::make_unique<ExclusiveWriter>(dir() / "asn.db");
    std::vector<std::future<Timed>> requests;
    for (const char* target : {"/", "/export_csv"}) {
      requests.push_back(search_in_background(target));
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
  EXPECT_NE(console_->standard_error().find("database is locked"),
            std::string::npos);
}

// Searches, exports, a failing search and a burst of searches at once, over
// a file in each journal mode: none leaves a trace on the file or beside it.
TEST_F(ProgramFaultDirectory, ServingNeverWritesTheDirectory) {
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
      EXPECT_EQ(post_search(r.target, r.term, r.field).status, r.status)
          << r.target << " " << r.term.substr(0, 10) << " " << r.field;
    }
    std::vector<std::future<Timed>> burst;
    for (int i = 0; i < 8; ++i) burst.push_back(search_in_background("/"));
    for (auto& pending : burst) EXPECT_EQ(pending.get().reply.status, 200);
    expect_unchanged(before, state_of(dir()));
  }
}

// Root reads and writes every file whatever its mode, so under root the
// console runs as `nobody` (through setpriv, from a wrapper script that
// ConsoleProcess starts), else as the current user.
class ProgramFaultAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) return;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "runs as root and has no `nobody`";
    if (access(kSetpriv, X_OK) != 0) {
      GTEST_SKIP() << "runs as root and has no " << kSetpriv;
    }
    // The copy lies where `nobody` may reach it, whatever the build folder's
    // parents allow.
    fs::permissions(launcher_.path(), fs::perms(0755));
    fs::path binary = launcher_.path() / "tessarin";
    fs::copy_file(TESSARIN_BINARY, binary);
    wrapper_ = launcher_.path() / "as-nobody";
    std::ofstream script(wrapper_);
    // The stub opener must be runnable by `nobody` too, or the system's own
    // would be found further along PATH.
    script << "#!/bin/sh\nchmod 0755 stub-bin/xdg-open\nexec " << kSetpriv
           << " --reuid=" << nobody->pw_uid << " --regid=" << nobody->pw_gid
           << " --clear-groups -- " << binary.string() << "\n";
    script.close();
    fs::permissions(wrapper_, fs::perms(0755));
  }

  // Starts the console in work_.path() and then takes the write permission
  // away from the folder (ConsoleProcess puts its own files there first).
  void start() {
    console_ = std::make_unique<ConsoleProcess>(
        work_.path(), std::vector<std::string>{},
        wrapper_.empty() ? TESSARIN_BINARY : wrapper_.c_str());
    fs::permissions(work_.path(), fs::perms(0555));
    ASSERT_TRUE(console_->wait_until_listening()) << console_->standard_error();
    ASSERT_FALSE(owners_of_processes_in(work_.path()).empty());
    for (uid_t uid : owners_of_processes_in(work_.path())) ASSERT_NE(uid, 0u);
  }

  // Effective user ids of the processes whose working folder is `dir`.
  static std::vector<uid_t> owners_of_processes_in(const fs::path& dir) {
    std::vector<uid_t> owners;
    const fs::path wanted = fs::canonical(dir);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      if (fs::read_symlink(entry.path() / "cwd", error) != wanted || error) {
        continue;
      }
      std::ifstream status(entry.path() / "status");
      std::string line;
      while (std::getline(status, line)) {
        unsigned real = 0, effective = 0;
        if (std::sscanf(line.c_str(), "Uid: %u %u", &real, &effective) == 2) {
          owners.push_back(effective);
        }
      }
    }
    return owners;
  }

  static constexpr char kSetpriv[] = "/usr/bin/setpriv";
  TempDir launcher_;
  fs::path wrapper_;
  TempDir work_;
  std::unique_ptr<ConsoleProcess> console_;
};

TEST_F(ProgramFaultAccess, ReadOnlyFileInReadOnlyFolderServes) {
  ASSERT_NO_FATAL_FAILURE(start());
  // A write-ahead-log file needs a shared-memory index beside it, which this
  // folder cannot take; the rollback-journal file needs nothing.
  for (const char* journal_mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journal_mode);
    fs::permissions(work_.path(), fs::perms(0755));
    install_sql(work_.path(), std::string(kDirectory) +
                                  "PRAGMA journal_mode=" + journal_mode + ";");
    fs::permissions(work_.path() / "asn.db", fs::perms(0444));
    fs::permissions(work_.path(), fs::perms(0555));
    FileState before = state_of(work_.path());
    for (const char* target : {"/", "/export_csv"}) {
      HttpReply reply = post_search(target, "AS64001", "ASN");
      EXPECT_EQ(reply.status, 200) << target << reply.body;
      EXPECT_NE(reply.body.find("AS64001"), std::string::npos) << target;
    }
    expect_unchanged(before, state_of(work_.path()));
  }
}

TEST_F(ProgramFaultAccess, ReadOnlyFolderShowsRowsStillInTheWriteAheadLog) {
  ASSERT_NO_FATAL_FAILURE(start());
  fs::permissions(work_.path(), fs::perms(0755));
  install_sql(work_.path(),
              std::string(kDirectory) + "PRAGMA journal_mode=WAL;");
  // The writer keeps its connection, so its row stays in the log beside the
  // file instead of being copied into it.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((work_.path() / "asn.db").c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> writer(raw, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(writer.get(),
                         "PRAGMA wal_autocheckpoint=0; INSERT INTO asn VALUES "
                         "('AS65999', 'Logged Net', 'NSP', 'SE');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(writer.get());
  ASSERT_TRUE(fs::exists(work_.path() / "asn.db-wal"));
  fs::permissions(work_.path() / "asn.db", fs::perms(0444));
  fs::permissions(work_.path(), fs::perms(0555));

  HttpReply reply = post_search("/", "AS65999", "ASN");
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("Logged Net"), std::string::npos) << reply.body;
}

TEST_F(ProgramFaultAccess, UnwritableFolderWithoutFileFailsAndCreatesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Opening fails before the field is looked at, so even an unknown field
  // fails.
  for (const char* field : {"Location", "Country"}) {
    HttpReply reply = post_search("/", "DE", field);
    EXPECT_EQ(reply.status, 500) << field;
    EXPECT_NE(reply.body.find("unable to open database file"),
              std::string::npos)
        << field << reply.body;
  }
  EXPECT_EQ(request(kPort, "GET", "/").status, 200);
  EXPECT_FALSE(fs::exists(work_.path() / "asn.db"));
}

}  // namespace
}  // namespace tessarin::testing
