// The console process from start to stop, with the settings its main
// decided on.
#ifndef TESSARIN_SERVER_CONSOLE_H_
#define TESSARIN_SERVER_CONSOLE_H_

#include "server/settings.h"

namespace tessarin {

// Sets the process up (one heap, SIGPIPE ignored, SIGINT and SIGTERM taken
// by a watcher thread), writes the start-up banner, starts the browser task
// one second later and serves `settings` on the calling thread until an
// interrupt. Call before any other thread starts. Returns the exit status:
// 0 after an interrupt, 1 when the port cannot be bound. Request threads
// may still run: end the process at once, without destructors.
int run_console(const Settings& settings);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_CONSOLE_H_
