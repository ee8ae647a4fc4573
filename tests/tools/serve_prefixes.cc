// Runs the local HTTPS prefix service of the tests on its own, so that a
// developer can point the development console at it and see prefixes end to
// end. Every ASN gets a few documentation prefixes derived from its number;
// an ASN whose digits end in 0 announces nothing.
//
// Prints the environment for tessarin-dev on standard output, then serves
// until interrupted.
#include <csignal>
#include <cstdio>
#include <string>

#include "tests/prefix_service.h"

using tessarin::testing::prefix_document;
using tessarin::testing::PrefixTestService;

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  PrefixTestService service;
  service.answer_with([](const httplib::Request& request,
                         httplib::Response& response) {
    std::string asn = request.get_param_value("resource");
    unsigned number = 0;
    for (char c : asn) {
      if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
    }
    std::vector<std::string> prefixes;
    if (number % 10 != 0) {
      for (unsigned i = 0; i < 1 + number % 5; ++i) {
        prefixes.push_back("198.51." + std::to_string((number + i) % 256) +
                           ".0/24");
      }
      prefixes.push_back("2001:db8:" + std::to_string(number % 10000) +
                         "::/48");
    }
    response.set_content(prefix_document(prefixes, asn), "application/json");
  });

  std::printf("TESSARIN_PREFIX_HOST=127.0.0.1\nTESSARIN_PREFIX_PORT=%d\n"
              "TESSARIN_PREFIX_CA_FILE=%s\n",
              service.port(), PrefixTestService::ca_file().c_str());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}
