#include "lookup_tool/lookup_run.h"

#include <optional>

#include "base/text.h"
#include "lookup_tool/line_reader.h"

namespace tessarin::lookup_tool {
namespace {

// The most of a refused line a message repeats: enough to recognise it,
// without copying a runaway line to the terminal.
constexpr size_t kShownBytes = 80;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view trim_blanks(std::string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && is_blank(line[begin])) ++begin;
  while (end > begin && is_blank(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

LookupRun::LookupRun(const RouteTable& routes, OriginTails& tails,
                     Output& output, std::FILE* messages)
    : batch_(routes, tails, output), output_(output), messages_(messages) {}

bool LookupRun::answer_lines(int fd, std::string_view name) {
  bool all_terms = true;
  // Before waiting for more input, what was read is answered and sent, so
  // that a pipe fed a line at a time gets each answer as it goes.
  LineReader reader(fd, [this] {
    batch_.answer();
    output_.flush();
  });
  std::string_view line;
  while (reader.next(line)) {
    const std::string_view text = trim_blanks(line);
    if (text.empty() || text[0] == '#') continue;
    const std::optional<IpPrefix> term = parse_ip_prefix(text);
    if (!term) {
      all_terms = false;
      const bool cut = text.size() > kShownBytes;
      std::fprintf(messages_,
                   "tessarin-lookup: %.*s:%zu: not an IP address or prefix: "
                   "\"%s\"%s\n",
                   static_cast<int>(name.size()), name.data(),
                   reader.line_number(),
                   escape_control_bytes(text.substr(0, kShownBytes)).c_str(),
                   cut ? "..." : "");
      continue;
    }
    batch_.add(text, *term);
  }
  batch_.answer();
  return all_terms;
}

}  // namespace tessarin::lookup_tool
