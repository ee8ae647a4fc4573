// Shared by the prefix client tests: a lookup with its standard output and
// error captured, and the checks every success and every failure must pass.
#ifndef TESSARIN_TESTS_PREFIX_LOOKUP_H_
#define TESSARIN_TESTS_PREFIX_LOOKUP_H_

#include <algorithm>
#include <chrono>
#include <functional>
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
  std::string output;  // standard output during the call
  std::string errors;  // standard error during the call
  double seconds = 0;
};

inline Lookup look_up(std::string_view asn, const PrefixService& service) {
  Lookup lookup;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto start = steady_clock::now();
  lookup.prefixes = fetch_prefixes(asn, service);
  lookup.seconds =
      std::chrono::duration<double>(steady_clock::now() - start).count();
  lookup.errors = ::testing::internal::GetCapturedStderr();
  lookup.output = ::testing::internal::GetCapturedStdout();
  return lookup;
}

// A successful lookup leaves no trace on either stream.
inline void expect_quiet(const Lookup& lookup) {
  EXPECT_EQ(lookup.output, "");
  EXPECT_EQ(lookup.errors, "");
}

// A failed lookup gives an empty list and exactly one line on standard
// output naming the ASN as given, with a description.
inline void expect_failure(const Lookup& lookup, std::string_view asn) {
  EXPECT_EQ(lookup.prefixes, Prefixes{});
  const std::string head =
      "Error fetching prefixes for " + std::string(asn) + ": ";
  EXPECT_TRUE(lookup.output.starts_with(head)) << lookup.output;
  EXPECT_GT(lookup.output.size(), head.size() + 1)
      << "no description: " << lookup.output;
  EXPECT_TRUE(lookup.output.ends_with('\n')) << lookup.output;
  EXPECT_EQ(std::count(lookup.output.begin(), lookup.output.end(), '\n'), 1)
      << lookup.output;
  EXPECT_EQ(lookup.errors, "");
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
