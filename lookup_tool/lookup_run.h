// The lines of the input files answered one by one, in order, from the
// routes in memory: each term's records appended to the output as they are
// found, each line that is not a term reported on standard error.
#ifndef TESSARIN_LOOKUP_TOOL_LOOKUP_RUN_H_
#define TESSARIN_LOOKUP_TOOL_LOOKUP_RUN_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "lookup_tool/origin_tails.h"
#include "lookup_tool/output.h"
#include "lookup_tool/route_table.h"
#include "lookup_tool/term_batch.h"

namespace tessarin::lookup_tool {

class LookupRun {
 public:
  // Answers from `routes` and `tails` into `output`, reporting lines that
  // are not terms on `messages`; all must outlive this object.
  LookupRun(const RouteTable& routes, OriginTails& tails, Output& output,
            std::FILE* messages);

  // Answers every line of file descriptor `fd`, named `name` in messages.
  // Returns false when some line was neither a term, a blank line nor a
  // comment. Throws ReadFailure when the file cannot be read (its
  // lines before were answered), and what Output and OriginTails throw.
  bool answer_lines(int fd, std::string_view name);

 private:
  TermBatch batch_;
  Output& output_;
  std::FILE* messages_;
};

// `line` without the blanks (space, tab, CR, VT, FF) around it.
std::string_view trim_blanks(std::string_view line);

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_LOOKUP_RUN_H_
