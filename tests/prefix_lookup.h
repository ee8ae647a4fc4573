// Shared by the prefix client tests: a timed lookup, and the checks every
// success and every failure must pass.
#ifndef TESSARIN_TESTS_PREFIX_LOOKUP_H_
#define TESSARIN_TESTS_PREFIX_LOOKUP_H_

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "lookups/prefixes.h"
#include "tests/prefix_service.h"

namespace tessarin::testing {

using std::chrono::steady_clock;
using Script = std::function<void(const httplib::Request&, httplib::Response&)>;
using Prefixes = std::vector<std::string>;

inline constexpr char kTarget[] =
    "/data/announced-prefixes/data.json?resource=AS64496";
inline const Prefixes kGood = {"192.0.2.0/24", "2001:db8::/32"};
// httplib compresses answers of some media types on its own when the client
// accepts that; scripts that hand over exact bytes use a type it leaves be.
inline constexpr char kExactJson[] = "application/json; charset=utf-8";

struct Lookup {
  Prefixes prefixes;
  std::string failure;
  double seconds = 0;
};

inline Lookup look_up(std::string_view asn, const PrefixService& service) {
  const auto start = steady_clock::now();
  PrefixLookup result = fetch_prefixes(asn, service);
  return {std::move(result.prefixes), std::move(result.failure),
          std::chrono::duration<double>(steady_clock::now() - start).count()};
}

// A successful lookup reports no failure.
inline void expect_quiet(const Lookup& lookup) {
  EXPECT_EQ(lookup.failure, "");
}

// A failed lookup gives an empty list and a description of the failure,
// one line of it.
inline void expect_failure(const Lookup& lookup) {
  EXPECT_EQ(lookup.prefixes, Prefixes{});
  EXPECT_NE(lookup.failure, "");
  EXPECT_EQ(lookup.failure.find('\n'), std::string::npos) << lookup.failure;
}

inline Script answer(int status, std::string body,
                     std::string content_type = kExactJson) {
  return [=](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    if (!body.empty()) response.set_content(body, content_type);
  };
}

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_PREFIX_LOOKUP_H_
