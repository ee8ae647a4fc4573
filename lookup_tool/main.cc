// tessarin-lookup: looks up addresses and prefixes, one a line, in the
// routes of the console's directory and writes the console's address
// export for them. See help_text() for what it does.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "lookup_tool/command_line.h"
#include "lookup_tool/directory_file.h"
#include "lookup_tool/input_chunks.h"
#include "lookup_tool/lookup_run.h"
#include "lookup_tool/origin_tails.h"
#include "lookup_tool/output.h"
#include "lookup_tool/route_table.h"
#include "lookups/address_records.h"

namespace {

namespace tool = tessarin::lookup_tool;

constexpr int kNotATerm = 1;
constexpr int kCannotRun = 2;

// The threads that read the routes and answer the lines: the processor's,
// up to a few, past which the file's reads gain nothing.
size_t thread_count() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

int run(int argc, char** argv) {
  tool::CommandLine line;
  try {
    line = tool::parse_command_line(
        std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)));
  } catch (const tool::UsageError& error) {
    std::fprintf(stderr, "tessarin-lookup: %s\nTry 'tessarin-lookup --help'.\n",
                 error.what());
    return kCannotRun;
  }
  if (line.help || line.version) {
    const std::string text =
        line.help ? tool::help_text() : tool::version_text();
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kCannotRun;
  }

  // A reader that goes away is an EPIPE from write, answered by ending.
  std::signal(SIGPIPE, SIG_IGN);
  tool::Output output(STDOUT_FILENO);
  try {
    // The routes are read by a thread per connection; the first connection
    // then serves the origins' rows for the rest of the run.
    std::vector<tessarin::Connection> connections =
        tool::open_directory_file(line.db, thread_count());
    std::vector<sqlite3*> handles;
    for (const tessarin::Connection& connection : connections) {
      handles.push_back(connection.get());
    }
    const tool::RouteTable routes(handles, tool::most_rows(line.db));
    connections.resize(1);
    sqlite3* const db = handles[0];
    if (routes.route_count() == 0) {
      throw tool::DirectoryUnusable(
          "its routes table is empty; build it with the routing sources: "
          "tessarin-directory --download");
    }
    tool::OriginTails tails(db);
    tessarin::append_address_header(output.text(), tails.columns());
    output.flush();
    tool::InputChunks input(line.files);
    tool::LookupRun lookups(routes, tails, input);
    return lookups.answer_all(thread_count());
  } catch (const tool::ReaderGone&) {
    return 0;
  } catch (const tool::DirectoryUnusable& error) {
    std::fprintf(stderr, "tessarin-lookup: %s: %s\n", line.db.c_str(),
                 error.what());
  } catch (const tessarin::Failure& error) {
    // The records written before the failure are as true as ever.
    std::fprintf(stderr, "tessarin-lookup: %s: %s (%s)\n", line.db.c_str(),
                 error.what(), error.operation().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessarin-lookup: %s\n", error.what());
  }
  return kCannotRun;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
