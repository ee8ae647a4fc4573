// The decision over a request's Fetch Metadata and Origin headers alone,
// and the console's own origins.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/http/cross_origin.h"

namespace tessarin {
namespace {

// A header value as a case writes it: null for a header the request lacks.
std::optional<std::string> value(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

TEST(CrossOriginDecision, FollowsFetchMetadataThenOrigin) {
  const std::vector<std::string> own = own_origins("127.0.0.1", 35001);
  struct Case {
    const char* method;
    const char* origin;
    const char* site;
    const char* mode;
    const char* dest;
    const char* refused_from;  // null: served
  } cases[] = {
      // Fetch Metadata decides when it is there.
      {"POST", "http://127.0.0.1:35001", "same-origin", "navigate", "document",
       nullptr},
      {"GET", nullptr, "same-origin", "cors", "empty", nullptr},
      {"GET", nullptr, "none", "navigate", "document", nullptr},
      // The browser's word for the site counts over an Origin that disagrees.
      {"POST", "https://evil.example", "same-origin", "navigate", "document",
       nullptr},
      {"POST", "https://evil.example", "cross-site", "navigate", "document",
       "Origin: https://evil.example"},
      {"POST", "https://a.127.0.0.1", "same-site", "navigate", "document",
       "Origin: https://a.127.0.0.1"},
      {"GET", nullptr, "cross-site", "no-cors", "image",
       "Sec-Fetch-Site: cross-site"},
      {"GET", nullptr, "cross-site", "navigate", "document", nullptr},
      {"HEAD", nullptr, "cross-site", "navigate", "document", nullptr},
      {"GET", nullptr, "same-site", "navigate", "document", nullptr},
      {"POST", nullptr, "cross-site", "navigate", "document",
       "Sec-Fetch-Site: cross-site"},
      {"GET", nullptr, "cross-site", "navigate", "iframe",
       "Sec-Fetch-Site: cross-site"},
      {"GET", nullptr, "cross-site", "navigate", nullptr,
       "Sec-Fetch-Site: cross-site"},
      {"GET", nullptr, "cross-site", "cors", "document",
       "Sec-Fetch-Site: cross-site"},
      {"OPTIONS", "https://evil.example", "cross-site", "cors", "empty",
       "Origin: https://evil.example"},
      // Tokens are compared as browsers send them; any other is foreign.
      {"GET", nullptr, "Same-Origin", "cors", "empty",
       "Sec-Fetch-Site: Same-Origin"},
      {"GET", nullptr, "", "cors", "empty", "Sec-Fetch-Site: "},
      {"GET", nullptr, "cross-site", "Navigate", "document",
       "Sec-Fetch-Site: cross-site"},
      {"GET", nullptr, "same-origin, cross-site", "cors", "empty",
       "Sec-Fetch-Site: same-origin, cross-site"},
      // Without Fetch Metadata, the Origin decides.
      {"POST", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"POST", "http://127.0.0.1:35001", nullptr, nullptr, nullptr, nullptr},
      {"POST", "http://localhost:35001", nullptr, nullptr, nullptr, nullptr},
      {"POST", "HTTP://LocalHost:35001", nullptr, nullptr, nullptr, nullptr},
      {"POST", "https://127.0.0.1:35001", nullptr, nullptr, nullptr,
       "Origin: https://127.0.0.1:35001"},
      {"POST", "http://127.0.0.1:35002", nullptr, nullptr, nullptr,
       "Origin: http://127.0.0.1:35002"},
      {"POST", "http://127.0.0.1", nullptr, nullptr, nullptr,
       "Origin: http://127.0.0.1"},
      {"POST", "http://127.0.0.1:35001/", nullptr, nullptr, nullptr,
       "Origin: http://127.0.0.1:35001/"},
      {"POST", "http://[::1]:35001", nullptr, nullptr, nullptr,
       "Origin: http://[::1]:35001"},
      {"POST", "http://localhost.evil.example:35001", nullptr, nullptr, nullptr,
       "Origin: http://localhost.evil.example:35001"},
      {"POST", "null", nullptr, nullptr, nullptr, "Origin: null"},
      {"POST", "", nullptr, nullptr, nullptr, "Origin: "},
      // An old browser's navigation carries no Origin at all.
      {"GET", "https://evil.example", nullptr, nullptr, nullptr,
       "Origin: https://evil.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) +
                 " Origin=" + (c.origin ? c.origin : "(none)") +
                 " Site=" + (c.site ? c.site : "(none)") +
                 " Mode=" + (c.mode ? c.mode : "(none)") +
                 " Dest=" + (c.dest ? c.dest : "(none)"));
    RequestSource source{c.method, value(c.origin), value(c.site),
                         value(c.mode), value(c.dest)};
    CrossOriginVerdict verdict = judge_cross_origin(source, own);
    EXPECT_EQ(verdict.refused, c.refused_from != nullptr);
    EXPECT_EQ(verdict.refused_from, c.refused_from ? c.refused_from : "");
  }
}

TEST(CrossOriginDecision, OwnOriginsNameTheListeningAddressAndPort) {
  struct Case {
    const char* host;
    int port;
    std::vector<std::string> origins;
  } cases[] = {
      {"127.0.0.1",
       35001,
       {"http://127.0.0.1:35001", "http://localhost:35001"}},
      {"127.0.0.2",
       4000,
       {"http://127.0.0.1:4000", "http://localhost:4000",
        "http://127.0.0.2:4000"}},
      {"::1",
       35001,
       {"http://127.0.0.1:35001", "http://localhost:35001",
        "http://[::1]:35001"}},
      {"FE80::A",
       8080,
       {"http://127.0.0.1:8080", "http://localhost:8080",
        "http://[fe80::a]:8080"}},
      {"127.0.0.1", 80, {"http://127.0.0.1", "http://localhost"}},
      {"", 35001, {"http://127.0.0.1:35001", "http://localhost:35001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.port));
    EXPECT_EQ(own_origins(c.host, c.port), c.origins);
  }
}

}  // namespace
}  // namespace tessarin
