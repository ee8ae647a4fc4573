// The prefix client against the local HTTPS test service: answers it uses.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "lookups/curl_library.h"
#include "tests/prefix_lookup.h"

namespace tessarin::testing {
namespace {

TEST(PrefixClient, GoodAnswerKeepsOrderAndDuplicates) {
  PrefixTestService service;
  const Prefixes listed = {"192.0.2.0/24", "2001:db8::/32", "192.0.2.0/24",
                           "198.51.100.0/24"};
  service.answer_prefixes(listed);
  const Lookup lookup = look_up("AS64496", service.endpoint());
  EXPECT_EQ(lookup.prefixes, listed);
  expect_quiet(lookup);
  EXPECT_EQ(service.targets(), std::vector<std::string>{kTarget});
}

TEST(PrefixClient, SendsTheAsnPercentEncodedAsTheOnlyQueryValue) {
  const struct {
    std::string asn;
    std::string value;
  } cases[] = {
      {"AS64496", "AS64496"},
      {"AS 1&x=2", "AS%201%26x%3D2"},
      {"64496", "64496"},
      {"as64496", "as64496"},
      {"", ""},
      {" AS1 ", "%20AS1%20"},
      {"\xC3\xA9/?#+%", "%C3%A9%2F%3F%23%2B%25"},
      {"AS1\r\nX: y", "AS1%0D%0AX%3A%20y"},
      {"Az09-._~", "Az09-._~"},
      {"\xFF\x7F", "%FF%7F"},
  };
  std::string load_error;
  const CurlLibrary* curl = curl_library(&load_error);
  ASSERT_NE(curl, nullptr) << load_error;
  PrefixTestService service;
  service.answer_prefixes(kGood);
  for (const auto& c : cases) {
    SCOPED_TRACE("ASN \"" + c.asn + "\"");
    const std::string expected =
        "/data/announced-prefixes/data.json?resource=" + c.value;
    EXPECT_EQ(prefix_request_target(*curl, c.asn), expected);
    const size_t asked = service.targets().size();
    const Lookup lookup = look_up(c.asn, service.endpoint());
    EXPECT_EQ(lookup.prefixes, kGood);
    expect_quiet(lookup);
    const std::vector<std::string> targets = service.targets();
    ASSERT_EQ(targets.size(), asked + 1);
    EXPECT_EQ(targets.back(), expected);
  }
}

TEST(PrefixClient, AsksTheServiceAgainForEveryLookup) {
  PrefixTestService service;
  service.answer_prefixes({"192.0.2.0/24"});
  EXPECT_EQ(look_up("AS64496", service.endpoint()).prefixes,
            Prefixes{"192.0.2.0/24"});
  service.answer_prefixes({"198.51.100.0/24"});
  EXPECT_EQ(look_up("AS64496", service.endpoint()).prefixes,
            Prefixes{"198.51.100.0/24"});
  EXPECT_EQ(service.targets(), (std::vector<std::string>{kTarget, kTarget}));
}

TEST(PrefixClient, ConcurrentLookupsEachGetTheirOwnAnswer) {
  PrefixTestService service;
  // Each answer waits a little so that the lookups overlap.
  service.answer_with([&service](const httplib::Request& request,
                                 httplib::Response& response) {
    service.stall(0.3);
    const std::string asn = request.get_param_value("resource");
    response.set_content(prefix_document({asn + "/prefix"}, asn), kExactJson);
  });
  constexpr int kLookups = 6;
  std::vector<Prefixes> results(kLookups);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kLookups; ++i) {
      threads.emplace_back([&results, &service, i] {
        results[i] =
            fetch_prefixes("AS" + std::to_string(i), service.endpoint()).prefixes;
      });
    }
  }
  for (int i = 0; i < kLookups; ++i) {
    EXPECT_EQ(results[i], Prefixes{"AS" + std::to_string(i) + "/prefix"});
  }
  EXPECT_EQ(service.targets().size(), size_t{kLookups});
}

TEST(PrefixClient, DocumentsWithoutPrefixesGiveAnEmptyListQuietly) {
  const struct {
    std::string body;
    Prefixes prefixes;
  } cases[] = {
      {"{}", {}},
      {R"({"data":{}})", {}},
      {R"({"data":{"prefixes":[]}})", {}},
      {R"({"prefixes":[{"prefix":"192.0.2.0/24"}]})", {}},
      // Members the client does not read do not matter, whatever they say.
      {R"({"status":"error","messages":[["error","busy"]],"data":{"prefixes":)"
       R"([{"prefix":"192.0.2.0/24","timelines":null}],"resource":1}})",
       {"192.0.2.0/24"}},
  };
  PrefixTestService service;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    service.answer_with(answer(200, c.body));
    const Lookup lookup = look_up("AS64496", service.endpoint());
    EXPECT_EQ(lookup.prefixes, c.prefixes);
    expect_quiet(lookup);
  }
}

TEST(PrefixClient, FinalStatusOtherThan200GivesAnEmptyListQuietly) {
  const std::string document = prefix_document(kGood);
  PrefixTestService service;
  const std::string final_url =
      "https://127.0.0.1:" + std::to_string(service.port()) + "/final";
  const struct {
    const char* name;
    Script script;
  } cases[] = {
      {"404 with a valid document", answer(404, document)},
      {"500 with a valid document", answer(500, document)},
      {"404 with a body that is not JSON", answer(404, "<h1>Not found</h1>")},
      {"201 with a valid document", answer(201, document)},
      {"204 without a body", answer(204, "")},
      {"302 without a Location", answer(302, document)},
      {"302 to an answer with status 404",
       [&](const httplib::Request& request, httplib::Response& response) {
         if (request.path == "/final") {
           response.status = 404;
           response.set_content(document, kExactJson);
         } else {
           response.set_redirect(final_url, 302);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.answer_with(c.script);
    const Lookup lookup = look_up("AS64496", service.endpoint());
    EXPECT_EQ(lookup.prefixes, Prefixes{});
    expect_quiet(lookup);
  }
}

TEST(PrefixClient, GzipEncodedAnswerIsDecoded) {
  PrefixTestService service;
  service.answer_with([](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    response.set_content(gzip(prefix_document(kGood)), kExactJson);
  });
  const Lookup lookup = look_up("AS64496", service.endpoint());
  EXPECT_EQ(lookup.prefixes, kGood);
  expect_quiet(lookup);
}

// A chain of `hops` redirects on the service, each to the next, the last to
// the good answer.
Script redirect_chain(int hops, int status, int port) {
  return [=](const httplib::Request& request, httplib::Response& response) {
    int hop = 0;
    if (request.path.starts_with("/hop/")) {
      hop = std::stoi(request.path.substr(5));
    }
    if (hop == hops) {
      response.set_content(prefix_document(kGood), kExactJson);
    } else {
      response.set_redirect("https://127.0.0.1:" + std::to_string(port) +
                                "/hop/" + std::to_string(hop + 1),
                            status);
    }
  };
}

TEST(PrefixClient, FollowsUpToThirtyRedirects) {
  const struct {
    int hops;
    int status;
    bool followed;
  } cases[] = {
      {1, 301, true}, {1, 302, true},  {1, 303, true},   {1, 307, true},
      {1, 308, true}, {30, 302, true}, {31, 302, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hops) + " redirects with status " +
                 std::to_string(c.status));
    PrefixTestService service;
    service.answer_with(redirect_chain(c.hops, c.status, service.port()));
    const Lookup lookup = look_up("AS64496", service.endpoint());
    if (c.followed) {
      EXPECT_EQ(lookup.prefixes, kGood);
      expect_quiet(lookup);
    } else {
      expect_failure(lookup);
    }
    // The first request plus one per redirect followed, never a 31st.
    const std::vector<std::string> targets = service.targets();
    ASSERT_EQ(targets.size(), size_t(std::min(c.hops, 30) + 1));
    EXPECT_EQ(targets.front(), kTarget);
    EXPECT_EQ(targets.back(), "/hop/" + std::to_string(std::min(c.hops, 30)));
  }
}

}  // namespace
}  // namespace tessarin::testing
