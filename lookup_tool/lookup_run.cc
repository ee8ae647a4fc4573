#include "lookup_tool/lookup_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "lookup_tool/output.h"

namespace tessarin::lookup_tool {
namespace {

// The most of a refused line a message repeats: enough to recognise it,
// without copying a runaway line to the terminal.
constexpr size_t kShownBytes = 80;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void append_refusal(std::string& messages, const std::string& name,
                    size_t line_number, std::string_view text) {
  messages += "tessarin-lookup: ";
  messages += name;
  messages += ':';
  messages += std::to_string(line_number);
  messages += ": not an IP address or prefix: \"";
  messages += escape_control_bytes(text.substr(0, kShownBytes));
  messages += text.size() > kShownBytes ? "\"...\n" : "\"\n";
}

}  // namespace

std::string_view trim_blanks(std::string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && is_blank(line[begin])) ++begin;
  while (end > begin && is_blank(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

LookupRun::LookupRun(const RouteTable& routes, const ExchangeTable& exchanges,
                     OriginTails& tails, InputChunks& input)
    : routes_(routes), exchanges_(exchanges), tails_(tails), input_(input) {}

int LookupRun::answer_all(size_t threads) {
  std::vector<std::exception_ptr> failures(std::max<size_t>(threads, 1));
  const auto work = [&](size_t thread) {
    try {
      answer_chunks();
    } catch (const TurnsStopped&) {
    } catch (const ReadCancelled&) {
      // Another thread failed and stopped the run.
    } catch (...) {
      failures[thread] = std::current_exception();
      turns_.stop();
      input_.cancel();
    }
  };
  {
    std::vector<std::jthread> helpers;  // joined on every way out
    for (size_t thread = 1; thread < threads; ++thread) {
      try {
        helpers.emplace_back(work, thread);
      } catch (const std::system_error&) {
        break;  // fewer threads answer all the same
      }
    }
    work(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  if (unreadable_) return 2;
  return not_a_term_ ? 1 : 0;
}

void LookupRun::answer_chunks() {
  Output output(STDOUT_FILENO);
  TermBatch batch(routes_, exchanges_, tails_, output);
  std::string messages;
  InputChunk chunk;
  while (input_.take(chunk)) {
    output.take_turn(turns_, chunk.ticket);
    if (!answer_lines(chunk, batch, messages)) not_a_term_ = true;
    turns_.wait_for(chunk.ticket);
    if (!chunk.failure.empty()) {
      messages += chunk.failure;
      unreadable_ = true;
    }
    if (!messages.empty()) {
      // Unbuffered: one write, whole lines.
      std::fwrite(messages.data(), 1, messages.size(), stderr);
      messages.clear();
    }
    output.flush();
    turns_.pass(chunk.ticket);
  }
}

bool LookupRun::answer_lines(const InputChunk& chunk, TermBatch& batch,
                             std::string& messages) {
  bool all_terms = true;
  size_t line_number = chunk.first_line;
  std::string_view rest = chunk.lines;
  for (; !rest.empty(); ++line_number) {
    const size_t end = rest.find('\n');  // every line of a chunk has one
    const std::string_view text = trim_blanks(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    if (text.empty() || text[0] == '#') continue;
    const std::optional<IpPrefix> term = parse_ip_prefix(text);
    if (!term) {
      all_terms = false;
      append_refusal(messages, chunk.name, line_number, text);
      continue;
    }
    batch.add(text, *term);
  }
  batch.answer();
  return all_terms;
}

}  // namespace tessarin::lookup_tool
