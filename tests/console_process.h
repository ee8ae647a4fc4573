// The real console program, started for a test in a folder of its own with
// a stub browser opener that records what it was asked to open.
#ifndef TESSARIN_TESTS_CONSOLE_PROCESS_H_
#define TESSARIN_TESTS_CONSOLE_PROCESS_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::testing {

// A fresh, empty temporary folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ConsoleProcess {
 public:
  // Starts `binary` (the shipped console by default) with `work_dir` as its
  // working folder and `extra_env` ("NAME=value") added to its environment;
  // its standard output and error go to files there.
  explicit ConsoleProcess(const std::filesystem::path& work_dir,
                          const std::vector<std::string>& extra_env = {},
                          const char* binary = TESSARIN_BINARY);
  ~ConsoleProcess();  // kills the process if it still runs
  ConsoleProcess(const ConsoleProcess&) = delete;
  ConsoleProcess& operator=(const ConsoleProcess&) = delete;

  // Waits up to 10 s for the console's port to accept connections; false if
  // the process ended first or the time ran out.
  bool wait_until_listening();
  // The port the console listens on: kConsolePort, or the development
  // build's TESSARIN_PORT when `extra_env` names one.
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Sends `signal` and returns the exit status (128 + signal when killed).
  int stop(int signal);
  // Waits up to `seconds` for the process to end by itself; -1 if it did not.
  int wait_for_exit(int seconds);

  std::string standard_output() const;
  std::string standard_error() const;
  // One line per browser opening: the arguments the opener was given.
  std::string browser_openings() const;

 private:
  std::filesystem::path dir_;
  int port_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The console's fixed port.
inline constexpr int kConsolePort = 35001;

// A child's exit status as a shell gives it: its exit code, or 128 plus
// the signal that ended it; -1 for any other wait status.
int decode_status(int status);

// A loopback port that no one listens on at the time of the call, for a
// development console started with TESSARIN_PORT so that it need not wait
// for the fixed port.
int free_port();

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_CONSOLE_PROCESS_H_
