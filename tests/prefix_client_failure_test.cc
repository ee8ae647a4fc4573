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

TEST(PrefixClientFailure, ConnectionAndCertificateFailuresWriteOneLine) {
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
    expect_failure(look_up("AS64496", c.service), "AS64496");
  }
  // Rejected peers never saw the request itself.
  EXPECT_EQ(good.targets(), std::vector<std::string>{});
  EXPECT_EQ(wrong_name.targets(), std::vector<std::string>{});
  EXPECT_EQ(redirecting.targets(), std::vector<std::string>{kTarget});
}

TEST(PrefixClientFailure, BadAnswersWriteOneLine) {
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
    expect_failure(look_up("AS64496", service.endpoint()), "AS64496");
  }
}

TEST(PrefixClientFailure, LineNamesTheAsnAsGiven) {
  PrefixTestService service;
  service.answer_with(answer(200, "not JSON"));
  for (const std::string asn : {"AS 1&x=2", "\xC3\xA9/?#+%", "64496", ""}) {
    SCOPED_TRACE("ASN \"" + asn + "\"");
    expect_failure(look_up(asn, service.endpoint()), asn);
  }
}

// Each of these waits out the 12-second limit (or shows there is none on
// the whole exchange), so they form a suite of their own that runs beside
// the others.
TEST(PrefixClientStall, ConnectStallFailsAfterTwelveSecondsSlow) {
  SilentListener listener;
  const Lookup lookup = look_up(
      "AS64496",
      {"https", "127.0.0.1", listener.port(), PrefixTestService::ca_file()});
  expect_failure(lookup, "AS64496");
  EXPECT_GE(lookup.seconds, 11);
  EXPECT_LE(lookup.seconds, 20);
}

TEST(PrefixClientStall, StallBeforeTheAnswerFailsAfterTwelveSecondsSlow) {
  PrefixTestService service;
  service.answer_with(
      [&service](const httplib::Request&, httplib::Response& response) {
        service.stall(14);
        response.set_content(prefix_document(kGood), kExactJson);
      });
  const Lookup lookup = look_up("AS64496", service.endpoint());
  expect_failure(lookup, "AS64496");
  EXPECT_GE(lookup.seconds, 11);
  EXPECT_LE(lookup.seconds, 20);
}

TEST(PrefixClientStall, StallInsideTheBodyFailsAfterTwelveSecondsSlow) {
  const std::string document = prefix_document(kGood);
  PrefixTestService service;
  service.answer_with([&](const httplib::Request&,
                          httplib::Response& response) {
    response.set_content_provider(
        document.size(), kExactJson,
        [&](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) service.stall(14);
          const size_t half = document.size() / 2;
          const size_t length = offset == 0 ? half : document.size() - offset;
          sink.write(document.data() + offset, length);
          return true;
        });
  });
  const Lookup lookup = look_up("AS64496", service.endpoint());
  expect_failure(lookup, "AS64496");
  EXPECT_GE(lookup.seconds, 11);
  EXPECT_LE(lookup.seconds, 20);
}

TEST(PrefixClientStall, SlowButSteadyAnswerSucceedsSlow) {
  // Five pieces three seconds apart: fifteen seconds in all, no gap near
  // the limit.
  const std::string document = prefix_document(kGood);
  const size_t piece = document.size() / 5 + 1;
  PrefixTestService service;
  service.answer_with(
      [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            document.size(), kExactJson,
            [&](size_t offset, size_t, httplib::DataSink& sink) {
              service.stall(3);
              sink.write(document.data() + offset,
                         std::min(piece, document.size() - offset));
              return true;
            });
      });
  const Lookup lookup = look_up("AS64496", service.endpoint());
  EXPECT_EQ(lookup.prefixes, kGood);
  expect_quiet(lookup);
  EXPECT_GE(lookup.seconds, 14);
}

}  // namespace
}  // namespace tessarin::testing
