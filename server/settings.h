// What one console process serves and where it reports, decided once at
// start-up and passed to the HTTP layer and every handler. The shipped
// program uses the built-in values; the development build may change them.
#ifndef TESSARIN_SERVER_SETTINGS_H_
#define TESSARIN_SERVER_SETTINGS_H_

#include <cstdio>
#include <string>

#include "lookups/directory.h"
#include "lookups/prefixes.h"
#include "server/app.h"

namespace tessarin {

struct Settings {
  // The directory database file, resolved against the working directory
  // at each search.
  std::string db_file = DB_FILE;
  // The prefix service: address, trust and the client's time limits.
  PrefixService prefix_service;
  // The listening address and port.
  std::string host = HOST;
  int port = PORT;
  // One line per answer and the report of every failed request.
  std::FILE* request_log = stderr;
  // The prefix client's failure lines.
  std::FILE* failure_lines = stdout;
};

}  // namespace tessarin

#endif  // TESSARIN_SERVER_SETTINGS_H_
