// The real tessarin-lookup program, run for a test in a folder of its own:
// its standard input from a file, its output collected or read from a pipe.
#ifndef TESSARIN_TESTS_LOOKUP_TOOL_PROCESS_H_
#define TESSARIN_TESTS_LOOKUP_TOOL_PROCESS_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::testing {

struct LookupToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs tessarin-lookup with `args` in `work_dir`, its standard input read
// from file `input` (empty: /dev/null), and waits for it to end.
LookupToolRun run_lookup_tool(const std::filesystem::path& work_dir,
                              const std::vector<std::string>& args,
                              const std::filesystem::path& input = {});

// tessarin-lookup started with its standard output into a pipe that the
// test reads, its standard error into a file and its standard input from
// /dev/null or, with `piped_input`, from a pipe that the test writes.
class PipedLookupTool {
 public:
  PipedLookupTool(const std::filesystem::path& work_dir,
                  const std::vector<std::string>& args,
                  bool piped_input = false);
  ~PipedLookupTool();  // kills the process if it still runs
  PipedLookupTool(const PipedLookupTool&) = delete;
  PipedLookupTool& operator=(const PipedLookupTool&) = delete;

  // Reads up to `bytes` of the output, less at its end or when 10 seconds
  // pass without any.
  std::string read(size_t bytes);
  // Writes `text` to the piped input; false when the tool no longer reads.
  bool write_input(const std::string& text);
  // Closes the test's end of the pipe, as a reader that goes away does.
  void close_output();
  // Waits up to `seconds` for the process to end; its status, or -1 if it
  // did not end in time.
  int wait(int seconds);
  std::string standard_error() const;

 private:
  std::filesystem::path work_dir_;
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
};

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_LOOKUP_TOOL_PROCESS_H_
