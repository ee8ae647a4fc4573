#include "tests/directory_builder_download_mirror.h"

#include <ctime>

#include "tests/console_process.h"
#include "tests/directory_builder_support.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kLastModified[] = "Wed, 21 Oct 2015 07:28:00 GMT";

// `gzip`: sent gzip-compressed (Content-Encoding) to a client that accepts
// it, as the big sources' servers do; cpp-httplib itself compresses only
// some content types, and with brotli first.
struct Served {
  const char* name;
  const char* path;
  const char* fixture;
  const char* content_type;
  bool gzip = false;
} const kServed[] = {
    {"ripe", "/asn.txt", "asn.txt", "text/plain"},
    {"peeringdb", "/net.json", "net.json", "application/json"},
    {"iplocation-v4", "/asn-ipv4.csv", "asn-ipv4.csv", "text/csv"},
    {"iplocation-v6", "/asn-ipv6.csv", "asn-ipv6.csv", "text/csv"},
    {"ris-v4", "/riswhoisdump.IPv4.gz", "riswhoisdump.IPv4.gz",
     "application/gzip"},
    {"ris-v6", "/riswhoisdump.IPv6.gz", "riswhoisdump.IPv6.gz",
     "application/gzip"},
    // With a charset, which cpp-httplib leaves alone, so that the one
    // compression is this mirror's.
    {"rpki", "/vrps.json", "vrps.json", "application/json; charset=utf-8",
     true},
    {"peeringdb-ix", "/ix.json", "ix.json", "application/json"},
    {"peeringdb-ixlan", "/ixlan.json", "ixlan.json", "application/json"},
    {"peeringdb-ixpfx", "/ixpfx.json", "ixpfx.json", "application/json"},
    {"peeringdb-netixlan", "/netixlan.json", "netixlan.json",
     "application/json"},
};

std::string etag_of(const std::string& body) {
  // Appended, not "literal" + std::string: GCC 12 at -O3 warns falsely
  // (-Wrestrict) about the copy that inserts a literal in front.
  return std::string("\"")
      .append(std::to_string(std::hash<std::string>()(body)))
      .append("\"");
}

const Served* served_at(const std::string& path) {
  for (const Served& served : kServed) {
    if (path == served.path) return &served;
  }
  return nullptr;
}

}  // namespace

SourceMirror::SourceMirror(PrefixTestService::Certificate certificate)
    : service_(certificate) {
  for (const Served& served : kServed) {
    bodies_[served.path] = read_file(builder_fixture(served.fixture));
  }
  bodies_[relationships_path(0)] =
      bzip2(read_file(builder_fixture("as-rel2.txt")));
  service_.answer_with(
      [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
      });
}

std::vector<std::string> SourceMirror::args(const fs::path& cache) const {
  std::vector<std::string> result = {"--download", "--ca-file",
                                     PrefixTestService::ca_file(), "--cache",
                                     cache.string()};
  for (const Served& served : kServed) {
    result.push_back("--source");
    result.push_back(std::string(served.name) + "=" + url(served.path));
  }
  // A folder: the monthly names are tried in it.
  result.push_back("--source");
  result.push_back("relationships=" + url("/serial-2/"));
  return result;
}

std::string SourceMirror::relationships_path(int months_back) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  int month = parts.tm_year * 12 + parts.tm_mon - months_back;
  char name[64];
  std::snprintf(name, sizeof name, "/serial-2/%04d%02d01.as-rel2.txt.bz2",
                month / 12 + 1900, month % 12 + 1);
  return name;
}

std::string SourceMirror::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(service_.port()) + path;
}

void SourceMirror::set_body(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  bodies_[path] = std::move(body);
}

std::string SourceMirror::body(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return bodies_.at(path);
}

void SourceMirror::remove_body(const std::string& path) {
  std::lock_guard lock(mutex_);
  bodies_.erase(path);
}

void SourceMirror::queue(const std::string& path, std::vector<Script> scripts) {
  std::lock_guard lock(mutex_);
  queued_[path].insert(queued_[path].end(), scripts.begin(), scripts.end());
}

std::vector<SourceMirror::Seen> SourceMirror::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<SourceMirror::Seen> SourceMirror::requests(
    const std::string& path) const {
  std::vector<Seen> matching;
  for (const Seen& seen : requests()) {
    if (seen.path == path) matching.push_back(seen);
  }
  return matching;
}

void SourceMirror::forget_requests() {
  std::lock_guard lock(mutex_);
  seen_.clear();
}

void SourceMirror::answer(const httplib::Request& request,
                          httplib::Response& response) {
  const auto at = std::chrono::steady_clock::now();
  Script script;
  std::string body;
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    std::deque<Script>& waiting = queued_[request.path];
    if (!waiting.empty()) {
      script = waiting.front();
      waiting.pop_front();
    }
    if (auto found = bodies_.find(request.path); found != bodies_.end()) {
      body = found->second;
      known = true;
    }
  }
  if (script) {
    script(request, response);
  } else if (!known) {
    response.status = 404;
  } else {
    const std::string etag = etag_of(body);
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", kLastModified);
    if (request.get_header_value("If-None-Match") == etag) {
      response.status = 304;
    } else {
      response.status = 200;
      const Served* served = served_at(request.path);
      const std::string type =
          served ? served->content_type : "application/octet-stream";
      if (served && served->gzip &&
          request.get_header_value("Accept-Encoding").find("gzip") !=
              std::string::npos) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzip(body), type.c_str());
      } else {
        response.set_content(body, type.c_str());
      }
    }
  }
  std::lock_guard lock(mutex_);
  seen_.push_back({request.path, response.status,
                   request.get_header_value("If-None-Match"),
                   request.get_header_value("Authorization"),
                   request.get_header_value("Accept-Encoding"),
                   response.get_header_value("Content-Encoding"),
                   response.body.size(), at});
}

Script answer_status(int status, const std::string& retry_after) {
  return [status, retry_after](const httplib::Request&,
                               httplib::Response& response) {
    response.status = status;
    if (!retry_after.empty()) response.set_header("Retry-After", retry_after);
    response.set_content("scripted failure\n", "text/plain");
  };
}

Script answer_cut(const std::string& body) {
  return [body](const httplib::Request&, httplib::Response& response) {
    response.status = 200;
    response.set_content_provider(
        body.size(), "text/plain",
        [body](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;  // the connection closes here
          sink.write(body.data(), body.size() / 2);
          return true;
        });
  };
}

Script answer_slowly(PrefixTestService& service, const std::string& body,
                     double seconds) {
  return [&service, body, seconds](const httplib::Request&,
                                   httplib::Response& response) {
    response.status = 200;
    response.set_content_provider(
        body.size(), "text/plain",
        [&service, body, seconds](size_t offset, size_t,
                                  httplib::DataSink& sink) {
          const size_t half = body.size() / 2;
          if (offset > 0) service.stall(seconds);
          const size_t end = offset == 0 ? half : body.size();
          return sink.write(body.data() + offset, end - offset);
        });
  };
}

}  // namespace tessarin::testing
