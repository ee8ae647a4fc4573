// The statements that create and fill one of the directory's tables
// (routes, VRPs), each failure reported the same way: an OutputError
// "cannot write <subject> (<what>): <the engine's message>".
#ifndef TESSARIN_DIRECTORY_BUILDER_TABLE_WRITING_H_
#define TESSARIN_DIRECTORY_BUILDER_TABLE_WRITING_H_

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "base/sqlite_handles.h"

namespace tessarin::directory_builder {

// Throws OutputError naming `subject` ("the routes"), `what` failed and
// the engine's last message on `db`.
[[noreturn]] void fail_writing(sqlite3* db, std::string_view subject,
                               const std::string& what);

// Runs `sql` on `db`; throws as fail_writing, naming the statement.
void exec_writing(sqlite3* db, std::string_view subject, std::string_view sql);

// `sql` prepared on `db`; throws as fail_writing, naming the statement.
Statement prepare_writing(sqlite3* db, std::string_view subject,
                          const std::string& sql);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_TABLE_WRITING_H_
