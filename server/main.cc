// The shipped console: built-in settings only, no arguments, no
// configuration read.
#include <cstdio>
#include <cstdlib>

#include "server/console.h"

int main() {
  const tessarin::Settings settings;
  int status = tessarin::run_console(settings);
  // Request threads still running are abandoned: ending here, without
  // destructors, keeps them from touching what is being torn down.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
