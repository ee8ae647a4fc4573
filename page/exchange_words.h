// The words for an Internet exchange and a member's port on it, the same on
// the address search's lines and the AS page.
#ifndef TESSARIN_PAGE_EXCHANGE_WORDS_H_
#define TESSARIN_PAGE_EXCHANGE_WORDS_H_

#include <cstdint>
#include <string>

#include "lookups/exchange_facts.h"

namespace tessarin {

// "100 Gbit/s" for 100000 Mbit/s, "2.5 Gbit/s", "1.6 Tbit/s", "100 Mbit/s";
// "speed unknown" for 0 or less.
std::string port_speed_text(int64_t mbit_per_second);

// Appends the exchange's name and where it is, HTML-escaped, leaving out an
// empty part: "Example-IX, Frankfurt, DE".
void append_exchange_place(std::string& out, const Exchange& exchange);

// Appends what the port's record says beside its member: its speed, then
// "route-server peer" when the member takes the route servers' routes and
// "not operational" when PeeringDB marks it so:
// "100 Gbit/s, route-server peer".
void append_port_facts(std::string& out, const ExchangePort& port);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_EXCHANGE_WORDS_H_
