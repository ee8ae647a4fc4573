#include "directory_builder/fetching/retry_rules.h"

#include <algorithm>
#include <cmath>

namespace tessarin::directory_builder {
namespace {

// libcurl results that a later try may not meet: the peer or the path to it
// was briefly unwell. Everything else (verification, a refused protocol, a
// full disk, too many redirects) fails the same way every time.
bool passing(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return true;
    default:
      return false;
  }
}

std::string curl_reason(CURLcode code, const std::string& detail) {
  if (code == CURLE_PARTIAL_FILE) {
    return "the transfer was cut short (" + detail + ")";
  }
  std::string reason = curl_easy_strerror(code);
  if (!detail.empty()) reason += " (" + detail + ")";
  return reason;
}

}  // namespace

std::optional<AttemptFailure> judge_attempt(CURLcode code,
                                            const std::string& detail,
                                            long status, bool conditional) {
  if (code != CURLE_OK)
    return AttemptFailure{curl_reason(code, detail), passing(code)};
  if (status == 200 || (status == 304 && conditional)) return std::nullopt;
  const bool retry = status == 429 || (status >= 500 && status <= 599);
  return AttemptFailure{"HTTP " + std::to_string(status), retry};
}

double retry_wait(int failed_tries, long retry_after, double cap,
                  double jitter) {
  double wait = 0;
  if (retry_after >= 0) {
    wait = static_cast<double>(retry_after);
  } else {
    // Spread out, so that many clients cut off at once do not all come
    // back at the same moment.
    wait = std::ldexp(1.0, std::max(failed_tries, 1) - 1) *
           (1 + std::clamp(jitter, 0.0, 1.0) / 4);
  }
  return std::clamp(wait, 0.0, std::max(cap, 0.0));
}

}  // namespace tessarin::directory_builder
