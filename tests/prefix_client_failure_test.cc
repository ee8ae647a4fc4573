// The prefix client against the local HTTPS test service: every way a
// lookup fails, and the time limits.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/prefix_lookup.h"

namespace tessarin::testing {
namespace {

TEST(PrefixClientFailure, ConnectionAndCertificateFailuresAreReported) {
  PrefixTestService good;
  good.answer_prefixes(kGood);
  PrefixTestService wrong_name(PrefixTestService::Certificate::kWrongName);
  wrong_name.answer_prefixes(kGood);
  PrefixService untrusted = good.endpoint();
  untrusted.ca_file = PrefixTestService::other_ca_file();
  PrefixService unresolved = good.endpoint();
  unresolved.host = "tessarin-test.invalid";
  PrefixTestService redirecting;
  redirecting.answer_with([&wrong_name](const httplib::Request&,
                                        httplib::Response& response) {
    response.set_redirect(
        "https://127.0.0.1:" + std::to_string(wrong_name.port()) + "/", 302);
  });
  const struct {
    const char* name;
    PrefixService service;
  } cases[] = {
      {"connection refused",
       {"https", "127.0.0.1", closed_port(), PrefixTestService::ca_file()}},
      {"host name not resolved", unresolved},
      {"certificate from an untrusted authority", untrusted},
      {"certificate for another host name", wrong_name.endpoint()},
      {"redirect to a certificate for another host name",
       redirecting.endpoint()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_failure(look_up("AS64496", c.service));
  }
  // Rejected peers never saw the request itself.
  EXPECT_EQ(good.targets(), std::vector<std::string>{});
  EXPECT_EQ(wrong_name.targets(), std::vector<std::string>{});
  EXPECT_EQ(redirecting.targets(), std::vector<std::string>{kTarget});
}

TEST(PrefixClientFailure, BadAnswersAreReported) {
  const std::string document = prefix_document(kGood);
  const struct {
    const char* name;
    Script script;
  } cases[] = {
      {"body shorter than its Content-Length",
       [&](const httplib::Request&, httplib::Response& response) {
         response.set_content_provider(
             document.size() + 100, kExactJson,
             [&](size_t, size_t, httplib::DataSink& sink) {
               sink.write(document.data(), document.size());
               return false;
             });
       }},
      {"chunked body without its last chunk",
       [&](const httplib::Request&, httplib::Response& response) {
         response.set_chunked_content_provider(
             kExactJson, [&](size_t, httplib::DataSink& sink) {
               sink.write(document.data(), document.size());
               return false;
             });
       }},
      {"gzip encoding of a body that is not gzip",
       [&](const httplib::Request&, httplib::Response& response) {
         response.set_header("Content-Encoding", "gzip");
         response.set_content(document, kExactJson);
       }},
      {"empty body", answer(200, "")},
      {"not JSON", answer(200, "<html>busy</html>", "text/html")},
      {"JSON cut short", answer(200, document.substr(0, document.size() - 2))},
      {"top level an array", answer(200, R"([{"prefix":"192.0.2.0/24"}])")},
      {"data null", answer(200, R"({"data":null})")},
      {"data a string", answer(200, R"({"data":"192.0.2.0/24"})")},
      {"prefixes null", answer(200, R"({"data":{"prefixes":null}})")},
      {"prefixes an object",
       answer(200, R"({"data":{"prefixes":{"prefix":"192.0.2.0/24"}}})")},
      {"entry a string",
       answer(200, R"({"data":{"prefixes":["192.0.2.0/24"]}})")},
      {"entry without prefix after a good one",
       answer(200, R"({"data":{"prefixes":[{"prefix":"192.0.2.0/24"},)"
                   R"({"timelines":[]}]}})")},
      {"prefix a number after a good one",
       answer(200, R"({"data":{"prefixes":[{"prefix":"192.0.2.0/24"},)"
                   R"({"prefix":3221225984}]}})")},
  };
  PrefixTestService service;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.answer_with(c.script);
    expect_failure(look_up("AS64496", service.endpoint()));
  }
}

// The line the console writes for a failed lookup names the ASN as given,
// with control bytes escaped so that it stays one line.
TEST(PrefixClientFailure, LineNamesTheAsnAsGiven) {
  const struct {
    std::string asn;
    std::string line;
  } cases[] = {
      {"AS64496", "Error fetching prefixes for AS64496: refused\n"},
      {"AS 1&x=2", "Error fetching prefixes for AS 1&x=2: refused\n"},
      {"\xC3\xA9/?#+%", "Error fetching prefixes for \xC3\xA9/?#+%: refused\n"},
      {"", "Error fetching prefixes for : refused\n"},
      {"AS1\r\nforged", "Error fetching prefixes for AS1\\x0d\\x0aforged: refused\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("ASN \"" + c.asn + "\"");
    EXPECT_EQ(prefix_failure_line(c.asn, "refused"), c.line);
  }
}

// A service on the given limits, short enough for the tests to wait out.
PrefixService with_limits(PrefixService service, int connect_ms,
                          int stall_ms) {
  service.connect_limit = std::chrono::milliseconds(connect_ms);
  service.stall_limit = std::chrono::milliseconds(stall_ms);
  return service;
}

// A service that answers kGood after `stall` seconds, or sends half the
// document, stalls, and sends the rest (`inside_body`).
void answer_after_stall(PrefixTestService& service, double stall,
                        bool inside_body) {
  static const std::string document = prefix_document(kGood);
  service.answer_with([&service, stall, inside_body](
                          const httplib::Request&,
                          httplib::Response& response) {
    if (!inside_body) {
      service.stall(stall);
      response.set_content(document, kExactJson);
      return;
    }
    response.set_content_provider(
        document.size(), kExactJson,
        [&service, stall](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) service.stall(stall);
          const size_t half = document.size() / 2;
          const size_t length = offset == 0 ? half : document.size() - offset;
          sink.write(document.data() + offset, length);
          return true;
        });
  });
}

TEST(PrefixClientFailure, TimeLimitsEndStalledExchanges) {
  SilentListener listener;
  const PrefixService silent = {"https", "127.0.0.1", listener.port(),
                                PrefixTestService::ca_file()};
  PrefixTestService before_answer;
  answer_after_stall(before_answer, 3, false);
  PrefixTestService inside_body;
  answer_after_stall(inside_body, 3, true);
  const struct {
    const char* name;
    PrefixService service;
  } cases[] = {
      {"connecting to a peer that never answers",
       with_limits(silent, 500, 60000)},
      {"waiting for the answer", with_limits(before_answer.endpoint(), 60000, 500)},
      {"inside the body", with_limits(inside_body.endpoint(), 60000, 500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lookup lookup = look_up("AS64496", c.service);
    expect_failure(lookup);
    EXPECT_GE(lookup.seconds, 0.4);
    EXPECT_LE(lookup.seconds, 2.5);
  }
}

TEST(PrefixClient, SlowButSteadyAnswerOutlastsTheStallLimit) {
  // Five pieces 0.4 s apart: two seconds in all, four times the limit, but
  // no gap near it.
  const std::string document = prefix_document(kGood);
  const size_t piece = document.size() / 5 + 1;
  PrefixTestService service;
  service.answer_with(
      [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            document.size(), kExactJson,
            [&](size_t offset, size_t, httplib::DataSink& sink) {
              service.stall(0.4);
              sink.write(document.data() + offset,
                         std::min(piece, document.size() - offset));
              return true;
            });
      });
  const Lookup lookup =
      look_up("AS64496", with_limits(service.endpoint(), 60000, 500));
  EXPECT_EQ(lookup.prefixes, kGood);
  expect_quiet(lookup);
  EXPECT_GE(lookup.seconds, 1.9);
}

// The built-in limits, waited out for real once each; they form a suite
// of their own that runs beside the others.
TEST(PrefixClientStall, ConnectStallFailsAfterTwelveSecondsSlow) {
  SilentListener listener;
  const Lookup lookup = look_up(
      "AS64496",
      {"https", "127.0.0.1", listener.port(), PrefixTestService::ca_file()});
  expect_failure(lookup);
  EXPECT_GE(lookup.seconds, 11);
  EXPECT_LE(lookup.seconds, 20);
}

TEST(PrefixClientStall, StallInsideTheBodyFailsAfterTwelveSecondsSlow) {
  PrefixTestService service;
  answer_after_stall(service, 14, true);
  const Lookup lookup = look_up("AS64496", service.endpoint());
  expect_failure(lookup);
  EXPECT_EQ(lookup.failure,
            "timed out: no data for 12 seconds while reading the answer");
  EXPECT_GE(lookup.seconds, 11);
  EXPECT_LE(lookup.seconds, 20);
}

}  // namespace
}  // namespace tessarin::testing
