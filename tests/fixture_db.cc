#include "tests/fixture_db.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tessarin::testing {

void run_sql(const std::filesystem::path& path, std::string_view sql) {
  sqlite3* raw = nullptr;
  int opened = sqlite3_open(path.c_str(), &raw);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  if (opened != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path.string());
  }
  char* error = nullptr;
  if (sqlite3_exec(db.get(), std::string(sql).c_str(), nullptr, nullptr,
                   &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

}  // namespace tessarin::testing
