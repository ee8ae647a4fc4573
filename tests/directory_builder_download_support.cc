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
#include "tests/directory_builder_support.h"

extern char** environ;

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kLastModified[] = "Wed, 21 Oct 2015 07:28:00 GMT";

struct Served {
  const char* name;
  const char* path;
  const char* fixture;
  const char* content_type;
} const kServed[] = {
    {"ripe", "/asn.txt", "asn.txt", "text/plain"},
    {"peeringdb", "/net.json", "net.json", "application/json"},
    {"iplocation-v4", "/asn-ipv4.csv", "asn-ipv4.csv", "text/csv"},
    {"iplocation-v6", "/asn-ipv6.csv", "asn-ipv6.csv", "text/csv"},
};

std::string etag_of(const std::string& body) {
  return "\"" + std::to_string(std::hash<std::string>()(body)) + "\"";
}

std::string content_type_of(const std::string& path) {
  for (const Served& served : kServed) {
    if (path == served.path) return served.content_type;
  }
  return "application/octet-stream";
}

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

SourceMirror::SourceMirror(PrefixTestService::Certificate certificate)
    : service_(certificate) {
  for (const Served& served : kServed) {
    bodies_[served.path] = read_file(builder_fixture(served.fixture));
  }
  service_.answer_with(
      [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
      });
}

std::vector<std::string> SourceMirror::args(const fs::path& cache) const {
  std::vector<std::string> result = {"--download", "--ca-file",
                                     PrefixTestService::ca_file(), "--cache",
                                     cache.string()};
  for (const Served& served : kServed) {
    result.push_back("--source");
    result.push_back(std::string(served.name) + "=" + url(served.path));
  }
  return result;
}

std::string SourceMirror::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(service_.port()) + path;
}

void SourceMirror::set_body(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  bodies_[path] = std::move(body);
}

std::string SourceMirror::body(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return bodies_.at(path);
}

void SourceMirror::queue(const std::string& path, std::vector<Script> scripts) {
  std::lock_guard lock(mutex_);
  queued_[path].insert(queued_[path].end(), scripts.begin(), scripts.end());
}

std::vector<SourceMirror::Seen> SourceMirror::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<SourceMirror::Seen> SourceMirror::requests(
    const std::string& path) const {
  std::vector<Seen> matching;
  for (const Seen& seen : requests()) {
    if (seen.path == path) matching.push_back(seen);
  }
  return matching;
}

void SourceMirror::forget_requests() {
  std::lock_guard lock(mutex_);
  seen_.clear();
}

void SourceMirror::answer(const httplib::Request& request,
                          httplib::Response& response) {
  const auto at = std::chrono::steady_clock::now();
  Script script;
  std::string body;
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    std::deque<Script>& waiting = queued_[request.path];
    if (!waiting.empty()) {
      script = waiting.front();
      waiting.pop_front();
    }
    if (auto found = bodies_.find(request.path); found != bodies_.end()) {
      body = found->second;
      known = true;
    }
  }
  if (script) {
    script(request, response);
  } else if (!known) {
    response.status = 404;
  } else {
    const std::string etag = etag_of(body);
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", kLastModified);
    if (request.get_header_value("If-None-Match") == etag) {
      response.status = 304;
    } else {
      response.status = 200;
      response.set_content(body, content_type_of(request.path).c_str());
    }
  }
  std::lock_guard lock(mutex_);
  seen_.push_back({request.path, response.status,
                   request.get_header_value("If-None-Match"),
                   request.get_header_value("Authorization"), at});
}

Script answer_status(int status, const std::string& retry_after) {
  return [status, retry_after](const httplib::Request&,
                               httplib::Response& response) {
    response.status = status;
    if (!retry_after.empty()) response.set_header("Retry-After", retry_after);
    response.set_content("scripted failure\n", "text/plain");
  };
}

Script answer_cut(const std::string& body) {
  return [body](const httplib::Request&, httplib::Response& response) {
    response.status = 200;
    response.set_content_provider(
        body.size(), "text/plain",
        [body](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;  // the connection closes here
          sink.write(body.data(), body.size() / 2);
          return true;
        });
  };
}

Script answer_slowly(PrefixTestService& service, const std::string& body,
                     double seconds) {
  return [&service, body, seconds](const httplib::Request&,
                                   httplib::Response& response) {
    response.status = 200;
    response.set_content_provider(
        body.size(), "text/plain",
        [&service, body, seconds](size_t offset, size_t,
                                  httplib::DataSink& sink) {
          const size_t half = body.size() / 2;
          if (offset > 0) service.stall(seconds);
          const size_t end = offset == 0 ? half : body.size();
          return sink.write(body.data() + offset, end - offset);
        });
  };
}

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
  Statement select =
      prepare(connection.get(), "SELECT * FROM " + table + " ORDER BY rowid");
  if (!select) return std::string("error: ") + sqlite3_errmsg(raw);
  std::string text;
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(select.get()); ++i) {
      const auto* value =
          reinterpret_cast<const char*>(sqlite3_column_text(select.get(), i));
      text += (i ? "|" : "") + std::string(value ? value : "NULL");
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
