// Terms answered a batch at a time: each step of every term's lookup (the
// index, the interval, the route, its origins, their rows' text) is asked
// of memory for the whole batch before any is used, so that the waits for
// memory overlap instead of adding up, then the records are written in the
// terms' order.
#ifndef TESSARIN_LOOKUP_TOOL_TERM_BATCH_H_
#define TESSARIN_LOOKUP_TOOL_TERM_BATCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/ip_prefix.h"
#include "lookup_tool/exchange_table.h"
#include "lookup_tool/origin_tails.h"
#include "lookup_tool/output.h"
#include "lookup_tool/route_table.h"

namespace tessarin::lookup_tool {

class TermBatch {
 public:
  // Answers from `routes`, `exchanges` and `tails` into `output`; all must
  // outlive this object.
  TermBatch(const RouteTable& routes, const ExchangeTable& exchanges,
            OriginTails& tails, Output& output);

  // Adds one term, `text` as written and `term` as read, and answers the
  // batch once it is full. Throws what Output and OriginTails throw.
  void add(std::string_view text, const IpPrefix& term);

  // Answers every term added and not answered yet, in order. Throws what
  // Output and OriginTails throw.
  void answer();

  // Enough terms in flight to keep the processor's memory requests busy.
  static constexpr size_t kSize = 32;
  // The longest text a term can have: parse_ip_prefix reads at most 63
  // bytes of address, a slash and three digits.
  static constexpr size_t kLongestText = 67;

 private:
  struct Pending {
    IpPrefix term;
    uint32_t route = kNoRoute;
    uint32_t lan = kNoLan;             // the LAN prefix holding it
    std::span<const int64_t> members;  // whose port it is, on that LAN
    uint8_t size = 0;
    char text[kLongestText];
    std::string_view view() const { return {text, size}; }
  };

  void write(std::string_view text, const IpPrefix& term, uint32_t covering,
             uint32_t lan, std::span<const int64_t> members);
  void append_route(std::string_view text, uint32_t id);
  // Appends the records of the peering LANs `term` meets, `holding` the one
  // holding it and `members` those whose port it is there; false when none.
  bool append_lans(std::string_view text, const IpPrefix& term,
                   uint32_t holding, std::span<const int64_t> members);
  // The members whose port `term` is, on LAN prefix `holding`.
  std::span<const int64_t> members(const IpPrefix& term,
                                   uint32_t holding) const;

  const RouteTable& routes_;
  const ExchangeTable& exchanges_;
  OriginTails& tails_;
  Output& output_;
  size_t columns_;
  std::string no_member_;  // the tail of a LAN's record without a port
  std::array<Pending, kSize> pending_;
  size_t count_ = 0;
};

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_TERM_BATCH_H_
