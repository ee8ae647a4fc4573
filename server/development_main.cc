// The development console, tessarin-dev: the shipped program, but able to
// ask a local prefix service (such as the tests' one) and to listen on
// another port, named in its environment:
//   TESSARIN_PREFIX_HOST, TESSARIN_PREFIX_PORT, TESSARIN_PREFIX_CA_FILE
//   TESSARIN_PORT (tests that wait out long time limits run beside the
//   others on a port of their own)
#include <cstdio>
#include <cstdlib>

#include "server/console.h"

namespace {

tessarin::Settings settings_from_environment() {
  tessarin::Settings settings;
  if (const char* host = std::getenv("TESSARIN_PREFIX_HOST")) {
    settings.prefix_service.host = host;
    if (const char* port = std::getenv("TESSARIN_PREFIX_PORT")) {
      settings.prefix_service.port = std::atoi(port);
    }
    if (const char* ca_file = std::getenv("TESSARIN_PREFIX_CA_FILE")) {
      settings.prefix_service.ca_file = ca_file;
    }
  }
  if (const char* port = std::getenv("TESSARIN_PORT")) {
    settings.port = std::atoi(port);
  }
  return settings;
}

}  // namespace

int main() {
  const tessarin::Settings settings = settings_from_environment();
  int status = tessarin::run_console(settings);
  // As in the shipped program: request threads may still run.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
