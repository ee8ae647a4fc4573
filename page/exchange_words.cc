#include "page/exchange_words.h"

#include "base/text.h"

namespace tessarin {
namespace {

// `value` thousandths as text with at most three decimals and no trailing
// zero: 2500 -> "2.5".
std::string thousandths_text(int64_t value) {
  std::string text;
  append_number_text(text, value / 1000);
  int64_t rest = value % 1000;
  if (rest == 0) return text;
  std::string decimals = std::to_string(1000 + rest).substr(1);
  while (decimals.back() == '0') decimals.pop_back();
  return text + "." + decimals;
}

}  // namespace

std::string port_speed_text(int64_t mbit_per_second) {
  if (mbit_per_second <= 0) return "speed unknown";
  if (mbit_per_second < 1000) {
    std::string text;
    append_number_text(text, mbit_per_second);
    return text + " Mbit/s";
  }
  // Ports come in steps of 1, 10, 100 and 400 Gbit/s; a terabit and more is
  // an aggregate of them, still read best in its own unit.
  if (mbit_per_second < 1000000) {
    return thousandths_text(mbit_per_second) + " Gbit/s";
  }
  return thousandths_text(mbit_per_second / 1000) + " Tbit/s";
}

void append_exchange_place(std::string& out, const Exchange& exchange) {
  bool first = true;
  for (const std::string* part :
       {&exchange.name, &exchange.city, &exchange.country}) {
    if (part->empty()) continue;
    if (!first) out += ", ";
    append_html_escaped(out, *part);
    first = false;
  }
}

void append_port_facts(std::string& out, const ExchangePort& port) {
  out += port_speed_text(port.speed);
  if (port.route_server) out += ", route-server peer";
  if (!port.operational) out += ", not operational";
}

}  // namespace tessarin
