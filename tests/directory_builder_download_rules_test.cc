// Which failed downloads are tried again, and the pause before the next try.
#include <gtest/gtest.h>

#include "directory_builder/fetching/retry_rules.h"

namespace tessarin::directory_builder {
namespace {

TEST(DirectoryBuilderDownloadRules, WhatIsTriedAgain) {
  struct Case {
    CURLcode code;
    long status;
    bool conditional;
    bool fails;
    bool retry;
  } cases[] = {
      {CURLE_OK, 200, false, false, false},
      {CURLE_OK, 304, true, false, false},
      {CURLE_OK, 304, false, true, false},  // unasked: no copy to keep
      {CURLE_OK, 429, false, true, true},
      {CURLE_OK, 500, false, true, true},
      {CURLE_OK, 503, true, true, true},
      {CURLE_OK, 599, false, true, true},
      {CURLE_OK, 404, false, true, false},
      {CURLE_OK, 401, false, true, false},
      {CURLE_OK, 408, false, true, false},
      {CURLE_OK, 204, false, true, false},
      {CURLE_COULDNT_CONNECT, 0, false, true, true},
      {CURLE_OPERATION_TIMEDOUT, 0, false, true, true},
      {CURLE_PARTIAL_FILE, 200, false, true, true},
      {CURLE_RECV_ERROR, 200, false, true, true},
      {CURLE_PEER_FAILED_VERIFICATION, 0, false, true, false},
      {CURLE_WRITE_ERROR, 200, false, true, false},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, false, true, false},
      {CURLE_TOO_MANY_REDIRECTS, 301, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(curl_easy_strerror(c.code)) + ", status " +
                 std::to_string(c.status));
    const auto failure = judge_attempt(c.code, "", c.status, c.conditional);
    ASSERT_EQ(failure.has_value(), c.fails);
    if (failure) {
      EXPECT_EQ(failure->retry, c.retry);
    }
  }
  EXPECT_EQ(judge_attempt(CURLE_OK, "", 503, false)->reason, "HTTP 503");
}

TEST(DirectoryBuilderDownloadRules, PauseBeforeTheNextTry) {
  struct Case {
    int failed_tries;
    long retry_after;
    double cap;
    double jitter;
    double wait;
  } cases[] = {
      {1, -1, 60, 0, 1},       {2, -1, 60, 0, 2},      {2, -1, 60, 0.5, 2.25},
      {3, -1, 60, 0.99, 4.99}, {2, -1, 1.5, 0.5, 1.5}, {1, 7, 60, 0.5, 7},
      {1, 3600, 60, 0, 60},    {1, 0, 60, 0, 0},       {1, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "tries " << c.failed_tries << ", Retry-After "
                 << c.retry_after << ", cap " << c.cap << ", jitter "
                 << c.jitter);
    EXPECT_DOUBLE_EQ(retry_wait(c.failed_tries, c.retry_after, c.cap, c.jitter),
                     c.wait);
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
