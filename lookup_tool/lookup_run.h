// The input's lines answered by several threads at once, chunk by chunk
// (input_chunks.h), from the routes in memory: each thread appends a
// chunk's records to an output of its own and, when the chunk's turn comes
// (turns.h), writes them and the messages for its lines that are not terms,
// so that both come out as if every line were answered in order by one.
#ifndef TESSARIN_LOOKUP_TOOL_LOOKUP_RUN_H_
#define TESSARIN_LOOKUP_TOOL_LOOKUP_RUN_H_

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "lookup_tool/exchange_table.h"
#include "lookup_tool/input_chunks.h"
#include "lookup_tool/origin_tails.h"
#include "lookup_tool/route_table.h"
#include "lookup_tool/term_batch.h"
#include "lookup_tool/turns.h"

namespace tessarin::lookup_tool {

class LookupRun {
 public:
  // Answers the chunks of `input` from `routes`, `exchanges` and `tails` on
  // standard output, messages on standard error; all must outlive this
  // object.
  LookupRun(const RouteTable& routes, const ExchangeTable& exchanges,
            OriginTails& tails, InputChunks& input);

  // Answers every line on up to `threads` threads, this one included.
  // Returns 2 when some file could not be read, else 1 when some line was
  // neither a term, a blank line nor a comment, else 0. Once every thread
  // has ended, throws the first failure of any (ReaderGone, and what
  // Output and OriginTails throw); the others stop at their next write.
  int answer_all(size_t threads);

 private:
  // One thread's work: chunks taken and answered until none is left.
  void answer_chunks();
  // Appends the records of `chunk`'s terms to `batch`'s output and the
  // messages for its other lines to `messages`; false when there were some.
  bool answer_lines(const InputChunk& chunk, TermBatch& batch,
                    std::string& messages);

  const RouteTable& routes_;
  const ExchangeTable& exchanges_;
  OriginTails& tails_;
  InputChunks& input_;
  Turns turns_;
  std::atomic<bool> not_a_term_{false};
  std::atomic<bool> unreadable_{false};
};

// `line` without the blanks (space, tab, CR, VT, FF) around it.
std::string_view trim_blanks(std::string_view line);

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_LOOKUP_RUN_H_
