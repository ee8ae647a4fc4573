#include "directory_builder/table_writing.h"

#include "directory_builder/atomic_writer.h"

namespace tessarin::directory_builder {

void fail_writing(sqlite3* db, std::string_view subject,
                  const std::string& what) {
  throw OutputError("cannot write " + std::string(subject) + " (" + what +
                    "): " + sqlite3_errmsg(db));
}

void exec_writing(sqlite3* db, std::string_view subject, std::string_view sql) {
  const std::string text(sql);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail_writing(db, subject, text);
  }
}

Statement prepare_writing(sqlite3* db, std::string_view subject,
                          const std::string& sql) {
  Statement statement = prepare(db, sql);
  if (!statement) fail_writing(db, subject, sql);
  return statement;
}

}  // namespace tessarin::directory_builder
