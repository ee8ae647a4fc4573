#include "tests/directory_builder_support.h"

#include <bzlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tests/console_process.h"

extern char** environ;

namespace tessarin::testing {

std::filesystem::path builder_fixture(std::string_view name) {
  return std::filesystem::path(TESSARIN_SOURCE_DIR) / "tests" / "fixtures" /
         "directory_builder" / name;
}

std::string bzip2(const std::string& text) {
  // At most 1% and 600 bytes more than the text, as libbz2 documents.
  std::string packed(text.size() + text.size() / 100 + 601, '\0');
  auto size = static_cast<unsigned>(packed.size());
  if (BZ2_bzBuffToBuffCompress(
          packed.data(), &size, const_cast<char*>(text.data()),
          static_cast<unsigned>(text.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("bzip2 compression failed");
  }
  packed.resize(size);
  return packed;
}

CollectingSink read_text(
    std::string_view text,
    const std::function<void(std::FILE*, const std::string&,
                             directory_builder::RecordSink&)>& reader) {
  std::string buffer(text);
  // fmemopen refuses a zero-sized buffer; an empty text is one unread byte.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
      fmemopen(buffer.data(), buffer.empty() ? 1 : buffer.size(), "r"),
      std::fclose);
  if (!file) throw std::runtime_error("fmemopen failed");
  if (buffer.empty()) std::fgetc(file.get());
  CollectingSink sink;
  reader(file.get(), "text", sink);
  return sink;
}

namespace {

std::filesystem::path output_file(const std::filesystem::path& work_dir,
                                  const char* stream) {
  return work_dir / (std::string("tool.") + stream);
}

}  // namespace

pid_t start_directory_tool(const std::filesystem::path& work_dir,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& input) {
  const std::filesystem::path out_file = output_file(work_dir, "out");
  const std::filesystem::path err_file = output_file(work_dir, "err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   input.empty() ? "/dev/null" : input.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());

  std::vector<std::string> argv_text = {TESSARIN_DIRECTORY_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, TESSARIN_DIRECTORY_BINARY, &actions,
                                  nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the tool");
  return pid;
}

ToolRun finish_directory_tool(pid_t pid,
                              const std::filesystem::path& work_dir) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(output_file(work_dir, "out"));
  run.err = read_file(output_file(work_dir, "err"));
  std::filesystem::remove(output_file(work_dir, "out"));
  std::filesystem::remove(output_file(work_dir, "err"));
  return run;
}

ToolRun run_directory_tool(const std::filesystem::path& work_dir,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& input) {
  return finish_directory_tool(start_directory_tool(work_dir, args, input),
                               work_dir);
}

}  // namespace tessarin::testing
