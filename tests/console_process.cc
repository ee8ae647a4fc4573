#include "tests/console_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/http_exchange.h"

extern char** environ;

namespace tessarin::testing {
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  if (port < 0) throw std::runtime_error("no free loopback port");
  return port;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tessarin-test-XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

ConsoleProcess::ConsoleProcess(const std::filesystem::path& work_dir,
                               const std::vector<std::string>& extra_env,
                               const char* binary)
    : dir_(work_dir), port_(kConsolePort) {
  for (const std::string& entry : extra_env) {
    if (entry.starts_with("TESSARIN_PORT=")) {
      port_ = std::atoi(entry.c_str() + std::strlen("TESSARIN_PORT="));
    }
  }
  std::filesystem::path bin = dir_ / "stub-bin";
  std::filesystem::create_directories(bin);
  std::filesystem::path opener = bin / "xdg-open";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '"
           << (dir_ / "browser.log").string() << "'\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);

  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("PATH=")) continue;
    env_text.emplace_back(*entry);
  }
  const char* path = std::getenv("PATH");
  env_text.push_back("PATH=" + bin.string() + ":" +
                     (path ? path : "/usr/bin:/bin"));
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = binary;
  char* argv[] = {program.data(), nullptr};
  int failed = posix_spawn(&pid_, binary, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
}

ConsoleProcess::~ConsoleProcess() {
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ConsoleProcess::wait_until_listening() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (status_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = decode_status(status);
    }
    if (status_ >= 0) return false;
    if (is_listening(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int ConsoleProcess::stop(int signal) {
  if (status_ < 0) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = decode_status(status);
  }
  return status_;
}

int ConsoleProcess::wait_for_exit(int seconds) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = decode_status(status);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_;
}

std::string ConsoleProcess::standard_output() const {
  return read_file(dir_ / "stdout.log");
}
std::string ConsoleProcess::standard_error() const {
  return read_file(dir_ / "stderr.log");
}
std::string ConsoleProcess::browser_openings() const {
  return read_file(dir_ / "browser.log");
}

}  // namespace tessarin::testing
