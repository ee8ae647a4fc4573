// When a download that failed is tried again, and after how long: a refused
// or timed-out connection, a cut transfer, 429 and 5xx are passing troubles;
// any other answer and a certificate that fails verification are not.
#ifndef TESSARIN_DIRECTORY_BUILDER_FETCHING_RETRY_RULES_H_
#define TESSARIN_DIRECTORY_BUILDER_FETCHING_RETRY_RULES_H_

#include <curl/curl.h>

#include <optional>
#include <string>

namespace tessarin::directory_builder {

// How many times a source is tried in all.
inline constexpr int kTries = 3;

struct AttemptFailure {
  std::string reason;  // "HTTP 503", "connection refused (...)", ...
  bool retry = false;  // worth another try
};

// The failure of a finished attempt, from libcurl's result `code`, its
// error text `detail` and the final HTTP `status`; nullopt for a complete
// 200 answer, and for 304 when `conditional` (validators were sent).
std::optional<AttemptFailure> judge_attempt(CURLcode code,
                                            const std::string& detail,
                                            long status, bool conditional);

// Seconds to wait after `failed_tries` failed tries (1 or more): the
// server's Retry-After when it sent one (`retry_after` >= 0), else 1 s
// doubled for each further try and lengthened by up to a quarter at random
// (`jitter` in [0, 1)); never more than `cap`.
double retry_wait(int failed_tries, long retry_after, double cap,
                  double jitter);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_FETCHING_RETRY_RULES_H_
