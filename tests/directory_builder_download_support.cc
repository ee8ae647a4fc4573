#include "tests/directory_builder_download_support.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/sqlite_handles.h"
#include "tests/console_process.h"

extern char** environ;

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// The tool's environment: the test's own, less what would send the tool
// elsewhere (a proxy) or add a header (the key), plus `extra`.
std::vector<std::string> tool_environment(
    const std::vector<std::string>& extra) {
  const char* dropped[] = {"PEERINGDB_API_KEY", "https_proxy",
                           "HTTPS_PROXY",       "all_proxy",
                           "ALL_PROXY",         "XDG_CACHE_HOME"};
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (std::find(std::begin(dropped), std::end(dropped), name) ==
        std::end(dropped)) {
      env.push_back(text);
    }
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

pid_t start_download(const fs::path& work_dir,
                     const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                   (work_dir / "tool.out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                   (work_dir / "tool.err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  std::vector<std::string> argv_text = {TESSARIN_DIRECTORY_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = tool_environment(env);
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env_text);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, TESSARIN_DIRECTORY_BINARY, &actions,
                                  nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the tool");
  return pid;
}

namespace {

int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

DownloadRun run_on_terminal(const fs::path& work_dir,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  std::vector<std::string> argv_text = {TESSARIN_DIRECTORY_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = tool_environment(env);
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env_text);
  // Wide enough that no progress line wraps.
  winsize size{.ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test process
    // runs threads.
    if (chdir(work_dir.c_str()) == 0) {
      execve(TESSARIN_DIRECTORY_BINARY, argv.data(), envp.data());
    }
    _exit(127);
  }
  DownloadRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      run.out.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the tool has closed its side
    }
  }
  close(terminal);
  run.status = wait_status(pid);
  return run;
}

}  // namespace

DownloadRun finish_download(pid_t pid, const fs::path& work_dir) {
  DownloadRun run;
  run.status = wait_status(pid);
  run.out = read_file(work_dir / "tool.out");
  run.err = read_file(work_dir / "tool.err");
  fs::remove(work_dir / "tool.out");
  fs::remove(work_dir / "tool.err");
  return run;
}

DownloadRun run_download(const fs::path& work_dir,
                         const std::vector<std::string>& args,
                         const std::vector<std::string>& env, bool terminal) {
  if (terminal) return run_on_terminal(work_dir, args, env);
  return finish_download(start_download(work_dir, args, env), work_dir);
}

std::string dump_table(const fs::path& db, const std::string& table) {
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection connection(raw);
  if (opened != SQLITE_OK) return "error: cannot open " + db.string();
  // A WITHOUT ROWID table (routes, vrps) has no rowid to order by; its
  // scan follows its key.
  Statement select =
      prepare(connection.get(), "SELECT * FROM " + table + " ORDER BY rowid");
  if (!select) select = prepare(connection.get(), "SELECT * FROM " + table);
  if (!select) return std::string("error: ") + sqlite3_errmsg(raw);
  std::string text;
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(select.get()); ++i) {
      if (i) text += '|';
      if (sqlite3_column_type(select.get(), i) == SQLITE_BLOB) {
        // Written as hex, so that its bytes cannot pass for a separator.
        const auto* bytes = static_cast<const unsigned char*>(
            sqlite3_column_blob(select.get(), i));
        for (int b = 0; b < sqlite3_column_bytes(select.get(), i); ++b) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          text += kHex[bytes[b] >> 4];
          text += kHex[bytes[b] & 15];
        }
        continue;
      }
      const auto* value =
          reinterpret_cast<const char*>(sqlite3_column_text(select.get(), i));
      text += value ? value : "NULL";
    }
    text += "\n";
  }
  return text;
}

std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tessarin::testing
