// Endpoint matching, request decoding and the Host guard, in process.
#include <gtest/gtest.h>

#include "server/http/decoding.h"
#include "server/http/endpoint_matching.h"
#include "server/http/http_layer.h"

namespace tessarin {
namespace {

Answer no_answer(const Settings&, const Call&) { return Answer(); }

constexpr Endpoint kTestEndpoints[] = {
    {"/", kGet | kPost, "home", no_answer},
    {"/ranges/<asn>", kGet, "show_ranges", no_answer},
    {"/export_csv", kPost, "export_csv", no_answer},
};

TEST(EndpointMatching, MatchesDecodedPathsExactly) {
  struct Case {
    const char* target;
    const char* handler;  // null: no endpoint
    const char* param;
  } cases[] = {
      {"/", "home", nullptr},
      {"/?search_term=x", "home", nullptr},
      {"/ranges/AS64496", "show_ranges", "AS64496"},
      {"/ranges/AS%201", "show_ranges", "AS 1"},
      {"/ranges/AS+1", "show_ranges", "AS+1"},  // "+" is not a space in paths
      {"/ranges/%41S1?x=%2F", "show_ranges", "AS1"},
      {"/ranges/AS%C3%A9", "show_ranges", "AS\u00e9"},
      {"/ranges/AS%E9", "show_ranges", "AS\ufffd"},       // invalid UTF-8
      {"/ranges/%F0%9F%98", "show_ranges", "\ufffd"},     // cut-off sequence
      {"/ranges/%C0%AF", "show_ranges", "\ufffd\ufffd"},  // overlong "/"
      {"/ranges/100%", "show_ranges", "100%"},
      {"/ranges/%zz", "show_ranges", "%zz"},
      {"/ranges/a%2Fb", nullptr, nullptr},
      {"/ranges/a%2fb", nullptr, nullptr},
      {"/ranges/", nullptr, nullptr},
      {"/ranges", nullptr, nullptr},
      {"/ranges/AS1/", nullptr, nullptr},
      {"/Export_csv", nullptr, nullptr},
      {"/export_csv/", nullptr, nullptr},
      {"/%65xport_csv", "export_csv", nullptr},
      {"*", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EndpointMatch match = match_endpoint(kTestEndpoints, c.target);
    if (c.handler == nullptr) {
      EXPECT_EQ(match.endpoint, nullptr);
      continue;
    }
    ASSERT_NE(match.endpoint, nullptr);
    EXPECT_EQ(match.endpoint->handler_name, c.handler);
    if (c.param) {
      ASSERT_EQ(match.params.size(), 1u);
      EXPECT_EQ(match.params[0], c.param);
    } else {
      EXPECT_TRUE(match.params.empty());
    }
  }
}

TEST(EndpointMatching, AllowListsServedMethodsWithHeadAndOptions) {
  EXPECT_EQ(allow_header(kGet | kPost), "GET, HEAD, OPTIONS, POST");
  EXPECT_EQ(allow_header(kGet), "GET, HEAD, OPTIONS");
  EXPECT_EQ(allow_header(kPost), "OPTIONS, POST");
  EXPECT_TRUE(method_served("HEAD", kGet));
  EXPECT_FALSE(method_served("HEAD", kPost));
  EXPECT_FALSE(method_served("get", kGet));
}

TEST(FormDecoding, UrlencodedBodies) {
  struct Case {
    const char* body;
    FormFields fields;
  } cases[] = {
      {"search_term=AS+1&search_by=Name",
       {{"search_term", "AS 1"}, {"search_by", "Name"}}},
      {"a=1&a=2&&b", {{"a", "1"}, {"a", "2"}, {"b", ""}}},
      {"x=%3D%26%2B%25&y=a=b", {{"x", "=&+%"}, {"y", "a=b"}}},
      {"q=%C3%A9%E9", {{"q", "\u00e9\ufffd"}}},
      {"q=%", {{"q", "%"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(decode_urlencoded(c.body), c.fields);
  }
  FormFields form = decode_urlencoded("a=first&a=second");
  EXPECT_EQ(form_field(form, "a"), "first");
  EXPECT_EQ(form_field(form, "b"), std::nullopt);
}

TEST(FormDecoding, OnlyUrlencodedContentTypesCarryFields) {
  EXPECT_TRUE(is_urlencoded_form("application/x-www-form-urlencoded"));
  EXPECT_TRUE(
      is_urlencoded_form("Application/X-WWW-Form-Urlencoded ; charset=utf-8"));
  EXPECT_FALSE(is_urlencoded_form("text/plain"));
  EXPECT_FALSE(is_urlencoded_form("application/x-www-form-urlencodedx"));
  EXPECT_FALSE(is_urlencoded_form(""));
}

TEST(HostGuard, AdmitsOnlyNamesOfThisMachine) {
  struct Case {
    const char* host;
    bool local;
  } cases[] = {
      {"", true},
      {"127.0.0.1", true},
      {"127.0.0.1:35001", true},
      {"10.1.2.3:35001", true},  // any IP literal: no DNS name to rebind
      {"[::1]:35001", true},
      {"[::1]", true},
      {"localhost", true},
      {"LocalHost:35001", true},
      {"localhost.", true},
      {"app.localhost:35001", true},
      {"example.com", false},
      {"example.com:35001", false},
      {"localhost.example.com", false},
      {"mylocalhost", false},
      {"127.0.0.1.nip.io", false},
      {"[::1", false},
      {"[::1]x", false},
      {"[example.com]", false},
      {"localhost:35001x", false},
      {"127.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(is_local_host(c.host), c.local);
  }
}

}  // namespace
}  // namespace tessarin
