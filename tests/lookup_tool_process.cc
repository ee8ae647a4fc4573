/*
 * Starts the lookup program with posix_spawn and hands its output and status to tests in two ways.
 * One runs it to its end with both outputs in files and reads these back; the other leaves it
 * running behind pipes, so that a test can read, write, hang up and wait in its own order. Both
 * set up descriptors as file actions, which spawn_tool uses and destroys. In the piped form, -1
 * marks a descriptor or process that is no longer held, which lets the destructor follow any mix
 * of earlier calls.
 */
#include "tests/lookup_tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/console_process.h"

extern char** environ;

namespace tessarin::testing {
namespace {

// Starts the tool in `work_dir` with the descriptors `actions` sets up.
pid_t spawn_tool(const std::filesystem::path& work_dir,
                 const std::vector<std::string>& args,
                 posix_spawn_file_actions_t& actions) {
  // File actions run in the order added, so the caller's opens come before this change of folder
  // and their relative paths still start from the test's own.
  posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  std::vector<std::string> argv_text = {TESSARIN_LOOKUP_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // The pointers lead into argv_text, which must not grow from here on: a reallocation would leave
  // them dangling.
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, TESSARIN_LOOKUP_BINARY, &actions,
                                  nullptr, argv.data(), environ);
  // Done before the result is looked at, so the actions are released on failure too; callers must
  // not destroy or reuse them.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start tessarin-lookup");
  return pid;
}

// Writes all of `text` to `fd`; false when a write fails.
bool write_all(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    // A pipe may take only part: if 4 of 10 bytes go, the next turn offers the 6 from offset 4.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return decode_status(status);
}

}  // namespace

LookupToolRun run_lookup_tool(const std::filesystem::path& work_dir,
                              const std::vector<std::string>& args,
                              const std::filesystem::path& input) {
  const std::filesystem::path out = work_dir / "lookup.out";
  const std::filesystem::path err = work_dir / "lookup.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   input.empty() ? "/dev/null" : input.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  LookupToolRun run;
  // The files are read only after the process has ended, when they are complete.
  run.status = wait_for(spawn_tool(work_dir, args, actions));
  run.out = read_file(out);
  run.err = read_file(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

PipedLookupTool::PipedLookupTool(const std::filesystem::path& work_dir,
                                 const std::vector<std::string>& args,
                                 bool piped_input)
    : work_dir_(work_dir) {
  int ends[2];
  int input[2] = {-1, -1};
  // Close-on-exec keeps the original ends out of the tool; the copies dup2 makes on descriptors 0
  // and 1 stay open. An inherited read end of the output would keep that pipe from breaking when
  // the test closes its own.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  if (piped_input && pipe2(input, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (piped_input) {
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                   (work_dir / "lookup.err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_ = spawn_tool(work_dir, args, actions);
  // While the test held this write end, read() would never see the end of the output.
  close(ends[1]);
  out_ = ends[0];
  if (piped_input) {
    close(input[0]);
    in_ = input[1];
  }
}

PipedLookupTool::~PipedLookupTool() {
  close_output();
  if (in_ >= 0) close(in_);
  if (pid_ > 0) {
    // Killing is not enough: the wait after it reaps the child, which would otherwise stay a
    // zombie.
    kill(pid_, SIGKILL);
    wait_for(pid_);
  }
}

std::string PipedLookupTool::read(size_t bytes) {
  std::string text(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    pollfd ready = {out_, POLLIN, 0};
    // The 10 seconds start afresh for each piece, so they limit silence, not the whole read.
    if (poll(&ready, 1, 10000) == 0) break;
    const ssize_t n = ::read(out_, text.data() + got, bytes - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  text.resize(got);
  return text;
}

bool PipedLookupTool::write_input(const std::string& text) {
  // A write to a tool that has ended is an EPIPE, not the test's end; the
  // signal is ignored only meanwhile, so that the programs the tests start
  // later inherit its default.
  struct sigaction ignore = {};
  struct sigaction before = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  const bool all = write_all(in_, text);
  sigaction(SIGPIPE, &before, nullptr);
  return all;
}

void PipedLookupTool::close_output() {
  if (out_ >= 0) close(out_);
  // Makes a second call, such as the destructor's, do nothing instead of closing a number that may
  // since be in use again.
  out_ = -1;
}

int PipedLookupTool::wait(int seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG gives 0 while the tool runs, hence the short sleeps until the deadline.
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      // The child is reaped and its id may be reused, so the destructor must not signal it. After
      // a timeout the id stays, and the destructor kills the process.
      pid_ = -1;
      return decode_status(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string PipedLookupTool::standard_error() const {
  return read_file(work_dir_ / "lookup.err");
}

}  // namespace tessarin::testing
