// The lines of every input file, in order, cut into chunks that threads
// take one at a time: each chunk numbered (its ticket in Turns), named by
// its file and the number of its first line, so that the thread answering
// it can write and report it as if the lines were answered one by one.
#ifndef TESSARIN_LOOKUP_TOOL_INPUT_CHUNKS_H_
#define TESSARIN_LOOKUP_TOOL_INPUT_CHUNKS_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lookup_tool/line_reader.h"

namespace tessarin::lookup_tool {

struct InputChunk {
  size_t ticket = 0;      // 0, 1, 2... in the order of the input
  std::string name;       // the file as messages name it
  size_t first_line = 0;  // the number of its first line, from 1
  std::string lines;      // whole lines, each ended by LF
  std::string failure;    // why the file's reading ended here, if it did
};

class InputChunks {
 public:
  // Reads `files` in order, "-" naming standard input. A read that waits
  // for input is called off by InputChunks::cancel.
  explicit InputChunks(std::vector<std::string> files);
  ~InputChunks();
  InputChunks(const InputChunks&) = delete;
  InputChunks& operator=(const InputChunks&) = delete;

  // Fills `chunk` with the next lines and returns true; false once every
  // file is read. A chunk holds up to about kChunkBytes of lines, fewer
  // when more would mean waiting for input, so that a pipe fed a line at a
  // time has each line answered as it comes. A file that cannot be opened
  // or read gives a chunk with its failure set, after its lines read
  // before. Safe to call from several threads. Throws ReadCancelled.
  bool take(InputChunk& chunk);

  // Calls off the reads waiting for input, now and later.
  void cancel();

  // Enough lines to answer that a thread's turn comes seldom, few enough
  // that their records fit in one piece of output.
  static constexpr size_t kChunkBytes = size_t{64} << 10;

 private:
  // Opens the next file; false when there is none.
  bool open_next(InputChunk& chunk);
  void close_file();

  std::mutex mutex_;
  std::vector<std::string> files_;
  size_t next_file_ = 0;
  size_t next_ticket_ = 0;
  int cancel_fd_;
  int fd_ = -1;
  std::string name_;
  std::optional<LineReader> reader_;
};

// The bytes a run of `files` ("-" for standard input) will read from those
// that are regular files; the others, which may send any amount, add none.
size_t regular_input_bytes(const std::vector<std::string>& files);

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_INPUT_CHUNKS_H_
