// Helpers for the tests of tessarin-directory --download: the real tool run
// with an environment of the test's choice, its standard error on a file or
// on a pseudo-terminal, and what it left behind read back.
#ifndef TESSARIN_TESTS_DIRECTORY_BUILDER_DOWNLOAD_SUPPORT_H_
#define TESSARIN_TESTS_DIRECTORY_BUILDER_DOWNLOAD_SUPPORT_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::testing {

struct DownloadRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // on a terminal: everything the tool wrote
  std::string err;
};

// Starts tessarin-directory with `args` in `work_dir` and `env` ("NAME=value")
// added to an environment without proxies or PEERINGDB_API_KEY; standard
// output and error go to files there. Returns its process id.
pid_t start_download(const std::filesystem::path& work_dir,
                     const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});
// Waits for a tool started by start_download.
DownloadRun finish_download(pid_t pid, const std::filesystem::path& work_dir);
// Both at once; with `terminal`, standard output and error are one
// pseudo-terminal, all read into `out`.
DownloadRun run_download(const std::filesystem::path& work_dir,
                         const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {},
                         bool terminal = false);

// Every row of table `table` of the SQLite file `db`, one line per row with
// fields separated by "|", blobs in hex, NULL as "NULL"; "error: ..." when
// it cannot be read.
std::string dump_table(const std::filesystem::path& db,
                       const std::string& table);

// The names of the files in `folder`, sorted.
std::vector<std::string> file_names(const std::filesystem::path& folder);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_DIRECTORY_BUILDER_DOWNLOAD_SUPPORT_H_
