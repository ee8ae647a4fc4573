#include "lookups/directory.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/sqlite_handles.h"
#include "gtest/gtest.h"
#include "tests/fixture_db.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::exclusive_lock_free;

Connection open_db(const std::string& file) {
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(
      file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection db(raw);
  EXPECT_EQ(code, SQLITE_OK) << file;
  return db;
}

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(code, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

// Runs `sql` once with `values` bound to its parameters in order; a string
// is bound as text, byte for byte, so a test can store ill-formed UTF-8.
void insert(sqlite3* db, const std::string& sql, const DirectoryRow& values) {
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(
      raw, sqlite3_finalize);
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const DirectoryValue& value = values[i];
    if (auto* number = std::get_if<int64_t>(&value)) {
      sqlite3_bind_int64(raw, index, *number);
    } else if (auto* real = std::get_if<double>(&value)) {
      sqlite3_bind_double(raw, index, *real);
    } else if (auto* text = std::get_if<std::string>(&value)) {
      sqlite3_bind_text(raw, index, text->data(),
                        static_cast<int>(text->size()), SQLITE_TRANSIENT);
    }
  }
  EXPECT_EQ(sqlite3_step(raw), SQLITE_DONE)
      << sql << ": " << sqlite3_errmsg(db);
}

void expect_failure(const std::function<void()>& search,
                    const std::string& kind, const std::string& operation,
                    const std::string& message_part) {
  try {
    search();
    ADD_FAILURE() << "no Failure thrown, expected " << kind;
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), kind);
    EXPECT_EQ(failure.operation(), operation);
    EXPECT_NE(std::string(failure.what()).find(message_part), std::string::npos)
        << failure.what();
  }
}

using S = std::string;
const DirectoryValue kNull = std::monostate{};

// The directory used by the matching tests. Rows are inserted last to first
// with rowid = position + 1, so every expectation in ascending position also
// checks that results come in rowid order rather than insertion order.
const std::vector<DirectoryRow> kDirectory = {
    {S("AS64499"), S("Example Net"), S("ISP"), S("Côte d'Azur")},
    {int64_t{64496}, S("Café Réseau"), S("Hosting"), kNull},
    {S("as1"), S("CAFÉ RÉSEAU"), S("Edu"), S("")},
    {S("AS10"), kNull, S("isp"), S("Paris")},
    {S("AS1x"), S(""), kNull, S("Berlin")},
    {S("AS1_"), S("50%Off"), S("Business"), S("Rome [HQ]")},
    {kNull, S("Nameless"), S("Unknown"), S("Oslo")},
};

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "tessarin-directory-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    db_file_ = (dir_ / "asn.db").string();
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  void make_directory(const std::vector<DirectoryRow>& rows) {
    Connection db = open_db(db_file_);
    exec(db.get(), "CREATE TABLE asn(asn, name, type, location)");
    for (size_t i = rows.size(); i-- > 0;) {
      DirectoryRow values = {static_cast<int64_t>(i + 1)};
      values.insert(values.end(), rows[i].begin(), rows[i].end());
      insert(db.get(),
             "INSERT INTO asn(rowid, asn, name, type, location) "
             "VALUES (?, ?, ?, ?, ?)",
             values);
    }
  }

  fs::path dir_;
  std::string db_file_;
};

TEST_F(DirectoryTest, MatchesLikeSubstringsInRowidOrder) {
  make_directory(kDirectory);
  struct Case {
    const char* search_by;
    std::string term;
    std::vector<size_t> positions;
  } cases[] = {
      // ASCII letters fold, digits and other characters do not.
      {"ASN", "as", {0, 2, 3, 4, 5}},
      {"ASN", "As1", {2, 3, 4, 5}},
      {"Type", "ISP", {0, 3}},
      {"Location", "paris", {3}},
      // Non-ASCII letters match only in their own case.
      {"Name", "é", {1}},
      {"Name", "É", {2}},
      // Integers are matched through their decimal text.
      {"ASN", "644", {0, 1}},
      {"ASN", "64496", {1}},
      {"ASN", "AS64496", {}},
      // "_" is any one character and "%" any run; there is no escape.
      {"ASN", "AS1_", {3, 4, 5}},
      {"Name", "_", {0, 1, 2, 5, 6}},
      {"Name", "%", {0, 1, 2, 4, 5, 6}},
      {"Name", "0%O", {5}},
      // Everything else, quotes and brackets included, is literal.
      {"Location", "d'Azur", {0}},
      {"Location", "[HQ]", {5}},
      {"Name", "\"; DROP TABLE asn; --", {}},
      // The empty term lists every non-NULL value, empty text included.
      {"Name", "", {0, 1, 2, 4, 5, 6}},
      {"Location", "", {0, 2, 3, 4, 5, 6}},
      {"Type", "", {0, 1, 2, 3, 5, 6}},
      {"ASN", "", {0, 1, 2, 3, 4, 5}},
      {"Location", "zzz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.search_by) + " LIKE '" + c.term + "'");
    std::vector<DirectoryRow> expected;
    for (size_t position : c.positions)
      expected.push_back(kDirectory[position]);
    EXPECT_EQ(query_database(c.term, c.search_by, db_file_), expected);
  }
}

TEST_F(DirectoryTest, ValuesComeBackAsStoredTypesWithEveryColumn) {
  {
    Connection db = open_db(db_file_);
    exec(db.get(),
         "CREATE TABLE asn(asn, name, type, location, country, note);"
         "INSERT INTO asn VALUES"
         " (64496, 'Net', NULL, 1.5, '', X'C3A9');"
         "INSERT INTO asn VALUES"
         " ('AS1', 'Ünï', 9223372036854775807, -2.5e-300, 'FR', 7);"
         "INSERT INTO asn VALUES"
         " (-9223372036854775808, x'', 0.1, 'text', NULL, 1e300);");
  }
  // Each value keeps its stored class; a blob comes back as its bytes.
  const std::vector<DirectoryRow> expected = {
      {int64_t{64496}, S("Net"), kNull, 1.5, S(""), S("é")},
      {S("AS1"), S("Ünï"), int64_t{9223372036854775807}, -2.5e-300, S("FR"),
       int64_t{7}},
      {int64_t{-9223372036854775807 - 1}, S(""), 0.1, S("text"), kNull, 1e300},
  };
  EXPECT_EQ(query_database("", "ASN", db_file_), expected);
  EXPECT_EQ(query_database("", "Type", db_file_),
            (std::vector<DirectoryRow>{expected[1], expected[2]}));
}

TEST_F(DirectoryTest, ScanReusesOneRowAndItsTextBuffers) {
  // Names beyond the short-string buffer, so that they live on the heap.
  make_directory({
      {S("AS1"), S("the longest name of all three, first"), S("x"), S("y")},
      {S("AS2"), S("a shorter name, second"), S("x"), S("y")},
      {S("AS3"), S("a shorter name still"), S("x"), S("y")},
  });
  std::vector<const DirectoryRow*> rows;
  std::vector<const char*> buffers;
  std::vector<std::string> names;
  scan_directory(
      "AS", "ASN",
      [&](const DirectoryRow& row) {
        rows.push_back(&row);
        const auto& name = std::get<std::string>(row[1]);
        buffers.push_back(name.data());
        names.push_back(name);
      },
      db_file_);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "the longest name of all three, first",
                       "a shorter name, second", "a shorter name still"}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(rows[2], rows[0]);
  EXPECT_EQ(buffers[1], buffers[0]);
  EXPECT_EQ(buffers[2], buffers[0]);
}

TEST_F(DirectoryTest, ExceptionFromCallbackPropagatesAndReleasesTheFile) {
  make_directory(kDirectory);
  struct Stop {};
  int calls = 0;
  EXPECT_THROW(scan_directory(
                   "", "Name",
                   [&](const DirectoryRow&) {
                     ++calls;
                     throw Stop{};
                   },
                   db_file_),
               Stop);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(exclusive_lock_free(db_file_));
}

TEST_F(DirectoryTest, OtherSearchFieldsReturnNothingWithoutRunningAStatement) {
  const std::string populated = (dir_ / "populated.db").string();
  db_file_ = populated;
  make_directory(kDirectory);
  const std::string tableless = (dir_ / "tableless.db").string();
  const char* cases[] = {"asn", "", "Country", "ASN ", "name", "LOCATION"};
  for (const char* search_by : cases) {
    SCOPED_TRACE(std::string("search_by '") + search_by + "'");
    EXPECT_TRUE(query_database("", search_by, populated).empty());
    EXPECT_TRUE(query_database("AS", search_by, tableless).empty());
  }
  // The file is opened all the same, which creates it when missing.
  ASSERT_TRUE(fs::exists(tableless));
  EXPECT_EQ(fs::file_size(tableless), 0u);
}

TEST_F(DirectoryTest, MissingFileIsCreatedInWorkingDirectoryAndSearchesFail) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  struct Restore {
    fs::path path;
    ~Restore() { fs::current_path(path); }
  } restore{previous};

  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    expect_failure([] { query_database("x", "Location", DB_FILE); },
                   "DirectoryError (SQL logic error)", "prepare statement",
                   "no such table: asn");
    ASSERT_TRUE(fs::exists(dir_ / "asn.db"));
    EXPECT_EQ(fs::file_size(dir_ / "asn.db"), 0u);
  }
}

TEST_F(DirectoryTest, EngineAndDecodingFailuresReachTheCaller) {
  struct Case {
    const char* name;
    const char* file_bytes;  // written as the file when set
    const char* sql;         // otherwise run to build the file
    const char* search_by;
    std::string term;
    const char* kind;
    const char* operation;
    const char* message;
  } cases[] = {
      {"not a database", "This is plain text, not an SQLite file.\n", nullptr,
       "Name", "", "DirectoryError (file is not a database)",
       "prepare statement", "file is not a database"},
      {"missing column", nullptr,
       "CREATE TABLE asn(asn, name, type); INSERT INTO asn VALUES(1, 'a', 'b')",
       "Location", "", "DirectoryError (SQL logic error)", "prepare statement",
       "no such column: location"},
      {"ill-formed text", nullptr,
       "CREATE TABLE asn(asn, name, type, location);"
       "INSERT INTO asn VALUES('AS1', 'ok', 'ISP', 'Paris');"
       "INSERT INTO asn VALUES('AS2', CAST(X'43C3' AS TEXT), 'ISP', 'Rome')",
       "ASN", "AS", "DirectoryError (datatype mismatch)", "decode text",
       "\"name\""},
      {"ill-formed blob", nullptr,
       "CREATE TABLE asn(asn, name, type, location);"
       "INSERT INTO asn VALUES('AS1', 'ok', 'ISP', X'EDA080')",
       "Type", "IS", "DirectoryError (datatype mismatch)", "decode text",
       "\"location\""},
      {"pattern beyond the engine's limit", nullptr,
       "CREATE TABLE asn(asn, name, type, location);"
       "INSERT INTO asn VALUES('AS1', 'ok', 'ISP', 'Paris')",
       "ASN", std::string(50000, 'a'), "DirectoryError (SQL logic error)",
       "read rows", "LIKE or GLOB pattern too complex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir_ / (std::string(c.name) + ".db")).string();
    if (c.file_bytes != nullptr) {
      std::ofstream(file) << c.file_bytes;
    } else {
      exec(open_db(file).get(), c.sql);
    }
    expect_failure([&] { query_database(c.term, c.search_by, file); }, c.kind,
                   c.operation, c.message);
    if (c.sql != nullptr) {
      EXPECT_TRUE(exclusive_lock_free(file));
    }
  }
  // A missing column fails only the field that names it, and ill-formed text
  // only the searches that return its row.
  const std::string missing_column = (dir_ / "missing column.db").string();
  EXPECT_EQ(query_database("b", "Type", missing_column).size(), 1u);
  const std::string ill_formed = (dir_ / "ill-formed text.db").string();
  EXPECT_EQ(
      query_database("Par", "Location", ill_formed),
      (std::vector<DirectoryRow>{{S("AS1"), S("ok"), S("ISP"), S("Paris")}}));
}

TEST_F(DirectoryTest, WaitsForAWriterThatFinishesWithinTheTimeout) {
  make_directory(kDirectory);
  Connection writer = open_db(db_file_);
  exec(writer.get(), "BEGIN EXCLUSIVE");
  const auto start = steady_clock::now();
  std::jthread release([&] {
    std::this_thread::sleep_for(milliseconds(300));
    exec(writer.get(), "COMMIT");
  });
  EXPECT_EQ(query_database("", "ASN", db_file_).size(), 6u);
  EXPECT_GE(steady_clock::now() - start, milliseconds(250));
}

TEST_F(DirectoryTest, FailsWhenAWriterHoldsTheLockBeyondTheTimeout) {
  make_directory(kDirectory);
  Connection writer = open_db(db_file_);
  exec(writer.get(), "BEGIN EXCLUSIVE");
  const auto start = steady_clock::now();
  expect_failure([&] { query_database("AS", "ASN", db_file_); },
                 "DirectoryError (database is locked)", "prepare statement",
                 "database is locked");
  EXPECT_GE(steady_clock::now() - start, milliseconds(4500));
}

TEST_F(DirectoryTest, ReadOnlyFileServes) {
  make_directory(kDirectory);
  fs::permissions(db_file_, fs::perms::owner_read | fs::perms::group_read |
                                fs::perms::others_read);
  EXPECT_EQ(query_database("Oslo", "Location", db_file_),
            (std::vector<DirectoryRow>{kDirectory[6]}));
}

TEST_F(DirectoryTest, UnwritableDirectoryWithoutFileFailsToOpen) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may create files in any directory";
  }
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  for (const char* search_by : {"ASN", "Country"}) {
    SCOPED_TRACE(search_by);
    expect_failure([&] { query_database("", search_by, db_file_); },
                   "DirectoryError (unable to open database file)",
                   "open database", "unable to open database file");
  }
  EXPECT_FALSE(fs::exists(db_file_));
}

TEST_F(DirectoryTest, ReplacedFileIsUsedByTheNextSearch) {
  make_directory({kDirectory[0]});
  EXPECT_EQ(query_database("", "ASN", db_file_).size(), 1u);
  const std::string final_file = db_file_;
  db_file_ = (dir_ / "replacement.db").string();
  make_directory({kDirectory[2], kDirectory[3]});
  fs::rename(db_file_, final_file);
  EXPECT_EQ(query_database("", "ASN", final_file),
            (std::vector<DirectoryRow>{kDirectory[2], kDirectory[3]}));
}

}  // namespace
}  // namespace tessarin
