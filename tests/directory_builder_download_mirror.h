// The sources of tessarin-directory --download served from the tests'
// local HTTPS service (PrefixTestService), from the directory builder's
// fixtures, with validators, scripted failures and a log of the requests.
#ifndef TESSARIN_TESTS_DIRECTORY_BUILDER_DOWNLOAD_MIRROR_H_
#define TESSARIN_TESTS_DIRECTORY_BUILDER_DOWNLOAD_MIRROR_H_

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/prefix_service.h"

namespace tessarin::testing {

using Script = std::function<void(const httplib::Request&, httplib::Response&)>;

// ripe, peeringdb, iplocation-v4, iplocation-v6, ris-v4, ris-v6, rpki,
// peeringdb-ix, peeringdb-ixlan, peeringdb-ixpfx and peeringdb-netixlan at
// /asn.txt, /net.json, /asn-ipv4.csv, /asn-ipv6.csv, /riswhoisdump.IPv4.gz,
// /riswhoisdump.IPv6.gz, /vrps.json, /ix.json, /ixlan.json, /ixpfx.json and
// /netixlan.json, from the directory builder's fixtures; /vrps.json
// gzip-compressed (Content-Encoding) when the request accepts gzip;
// relationships as this month's file in the folder /serial-2/
// (relationships_path(0)), as-rel2.txt compressed with bzip2. Each answer
// carries an ETag and a Last-Modified; a request that names the current ETag
// gets 304.
class SourceMirror {
 public:
  explicit SourceMirror(PrefixTestService::Certificate certificate =
                            PrefixTestService::Certificate::kGood);

  // --source flags pointing every source here, --ca-file naming the test
  // authority and --cache `cache`.
  std::vector<std::string> args(const std::filesystem::path& cache) const;
  std::string url(const std::string& path) const;
  // "/serial-2/YYYYMM01.as-rel2.txt.bz2" for the month `months_back`
  // before this one (UTC).
  static std::string relationships_path(int months_back);

  // Serves `body` at `path` from now on, under a new ETag.
  void set_body(const std::string& path, std::string body);
  std::string body(const std::string& path) const;
  // Answers 404 for `path` from now on.
  void remove_body(const std::string& path);
  // The next requests for `path` are answered by `scripts`, one each, in
  // order; later ones normally again.
  void queue(const std::string& path, std::vector<Script> scripts);

  struct Seen {
    std::string path;
    int status = 0;
    std::string if_none_match;
    std::string authorization;
    std::string accept_encoding;   // as the request sent it
    std::string content_encoding;  // as this mirror answered
    size_t body_bytes = 0;         // sent by this mirror, before any
                                   // compression cpp-httplib adds
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Seen> requests() const;
  std::vector<Seen> requests(const std::string& path) const;
  void forget_requests();

  PrefixTestService& service() { return service_; }

 private:
  void answer(const httplib::Request& request, httplib::Response& response);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::deque<Script>> queued_;
  std::vector<Seen> seen_;
  PrefixTestService service_;  // last: stops before the rest goes
};

// Scripted answers: a bare status, with a Retry-After value when not empty.
Script answer_status(int status, const std::string& retry_after = "");
// 200 announcing all of `body` but sending only its first half, then
// closing the connection.
Script answer_cut(const std::string& body);
// 200 sending the first half of `body`, pausing `seconds` on `service`, then
// the rest.
Script answer_slowly(PrefixTestService& service, const std::string& body,
                     double seconds);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_DIRECTORY_BUILDER_DOWNLOAD_MIRROR_H_
