// The real console program run by a user who may only read its folder and
// directory file: either journal mode serves, rows still in a writer's log
// are seen, and a missing file fails without anything being created.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;
constexpr int kPort = kConsolePort;

constexpr char kDirectory[] = R"sql(
  CREATE TABLE asn (asn, name, type, location);
  INSERT INTO asn VALUES ('AS64001', 'Network 1', 'NSP', 'DE');
  INSERT INTO asn VALUES ('AS64002', 'Network 2', 'Content', 'FR');
)sql";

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
      HttpReply reply = post_search(kPort, target, "AS64001", "ASN");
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

  HttpReply reply = post_search(kPort, "/", "AS65999", "ASN");
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("Logged Net"), std::string::npos) << reply.body;
}

TEST_F(ProgramFaultAccess, UnwritableFolderWithoutFileFailsAndCreatesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Opening fails before the field is looked at, so even an unknown field
  // fails.
  for (const char* field : {"Location", "Country"}) {
    HttpReply reply = post_search(kPort, "/", "DE", field);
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
