#include "server/console.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "server/app.h"
#include "server/browser.h"
#include "server/endpoints.h"
#include "server/http/http_layer.h"

namespace tessarin {
namespace {

void say(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

int run_console(const Settings& settings) {
  // One heap for all threads. Freed blocks then serve the next request on
  // any thread without new pages from the system (fresh pages cost a fault
  // each, which made a large page or prefix list several times slower), and
  // 2 s after an answer one trim hands the whole heap's free memory back
  // (see request_threads.cc); the C library cannot shrink the top of its
  // per-thread heaps that way. Requests spend their time in I/O and
  // SQLite, so they seldom wait for the heap's lock.
  mallopt(M_ARENA_MAX, 1);
  // Large blocks come from that heap too, and freeing one does not hand the
  // top of the heap back at once: left to itself, the C library sets both
  // limits from what it happened to free last, so that one request's page
  // or export could be paged in afresh on every request (5 ms for 20,000
  // prefixes) depending on the order of its last few frees.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  // Writes to a closed connection must fail with EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM are blocked in every thread and taken by a watcher
  // with sigwait, so that stopping the server never runs inside a signal
  // handler. Threads inherit the mask, hence before any thread starts.
  // A shell starts background jobs with SIGINT ignored; the console must
  // stop on an interrupt all the same, so the dispositions are reset first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const std::string address = console_address(settings.port);
  // Request threads still running at the end are abandoned, and the caller
  // ends the process without destructors; the server must outlive them.
  ConsoleServer& server = *new ConsoleServer;
  configure_server(server, endpoint_table(), settings);

  // The only coordination with the server is the delay: the browser opens
  // one second after start, even when the port could not be bound.
  std::thread browser([&address] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    open_browser(address);
  });

  std::atomic<bool> bound{false};
  std::atomic<bool> served{false};
  std::thread watcher([&server, &bound, &served, &stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    // Stopping closes the listening socket, so it waits until the socket
    // exists; a signal between binding and accepting would find the server
    // not yet running, so stop is repeated until the accept loop returns.
    while (!served) {
      if (bound) server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  say(stdout, std::string(" * Serving Tessarin app '") + APP_NAME +
                  "'\n * Debug mode: on\n");

  int status = 0;
  if (bind_listener(server, settings.host.c_str(), settings.port) < 0) {
    int error = errno;
    std::string text = "Could not bind " + settings.host + ":" +
                       std::to_string(settings.port) + ": " +
                       (error ? std::strerror(error) : "unknown reason") + "\n";
    if (error == EADDRINUSE) {
      text += "Port " + std::to_string(settings.port) +
              " is in use by another program. Stop that program and start "
              "the console again.\n";
    }
    say(stderr, text);
    status = 1;
  } else {
    bound = true;
    say(stderr,
        "WARNING: This is a development server. Do not use it in a "
        "production deployment.\n * Running on " +
            address + "\nPress CTRL+C to quit\n");
    server.listen_after_bind();
  }

  served = true;
  pthread_kill(watcher.native_handle(), SIGTERM);  // wakes an idle watcher
  watcher.join();
  browser.join();

  return status;
}

}  // namespace tessarin
