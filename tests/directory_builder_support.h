// Helpers for the directory builder's tests: the fixture files, a sink that
// keeps what a reader produced, and running the real tessarin-directory.
#ifndef TESSARIN_TESTS_DIRECTORY_BUILDER_SUPPORT_H_
#define TESSARIN_TESTS_DIRECTORY_BUILDER_SUPPORT_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "directory_builder/record.h"

namespace tessarin::testing {

// A file under tests/fixtures/directory_builder/.
std::filesystem::path builder_fixture(std::string_view name);

// Keeps every record and rejection a reader hands over.
struct CollectingSink : directory_builder::RecordSink {
  std::vector<directory_builder::Record> records;
  std::vector<std::string> rejections;
  void accept(const directory_builder::Record& record) override {
    records.push_back(record);
  }
  void reject(std::string reason) override {
    rejections.push_back(std::move(reason));
  }
};

// `text` compressed as one bzip2 stream, by libbz2.
std::string bzip2(const std::string& text);

// Runs `reader` over `text` as an in-memory file.
CollectingSink read_text(
    std::string_view text,
    const std::function<void(std::FILE*, const std::string&,
                             directory_builder::RecordSink&)>& reader);

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Starts tessarin-directory with `args` in `work_dir`, its standard input
// read from `input` (empty: /dev/null); returns its process id.
pid_t start_directory_tool(const std::filesystem::path& work_dir,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& input = {});
// Waits for the tool started in `work_dir` as `pid` to end.
ToolRun finish_directory_tool(pid_t pid, const std::filesystem::path& work_dir);
// Both at once.
ToolRun run_directory_tool(const std::filesystem::path& work_dir,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& input = {});

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_DIRECTORY_BUILDER_SUPPORT_H_
