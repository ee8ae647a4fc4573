#include "lookups/prefixes.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "lookups/prefix_answer.h"

namespace tessarin {
namespace {

constexpr char kDataCallPath[] = "/data/announced-prefixes/data.json";
constexpr long kConnectTimeoutMs = 12000;
constexpr auto kStallLimit = std::chrono::seconds(12);
constexpr long kMaxRedirects = 30;

PrefixService& service_setting() {
  static PrefixService service;
  return service;
}

struct CurlCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's global state must be set up once before handles are made from
// several threads at a time.
void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect_body(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Each wait for data may last 12 s; an answer that keeps delivering may take
// longer in all. libcurl's low-speed limit averages over a window, so a
// trickling answer would fail it: the idle time is measured here instead,
// from the moment a connection stands (connecting has its own limit).
struct StallWatch {
  CURL* handle;
  curl_off_t last_received = -1;
  std::chrono::steady_clock::time_point last_activity =
      std::chrono::steady_clock::now();
  bool stalled = false;
};

int watch_progress(void* context, curl_off_t, curl_off_t received, curl_off_t,
                   curl_off_t) {
  auto* watch = static_cast<StallWatch*>(context);
  auto now = std::chrono::steady_clock::now();
  curl_off_t connected = 0;
  curl_easy_getinfo(watch->handle, CURLINFO_APPCONNECT_TIME_T, &connected);
  if (connected == 0 || received != watch->last_received) {
    watch->last_received = received;
    watch->last_activity = now;
    return 0;
  }
  if (now - watch->last_activity >= kStallLimit) {
    watch->stalled = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

// One line per failure: control characters in the ASN (a path segment can
// hold a line break) are written as escapes so that it stays one line.
void report_failure(std::string_view asn, const std::string& description) {
  std::string line = "Error fetching prefixes for ";
  for (unsigned char c : asn) {
    if (c < 0x20 || c == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      line += escape;
    } else {
      line += static_cast<char>(c);
    }
  }
  line += ": " + description + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string describe(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail[0] != '\0') text += std::string(" (") + detail + ")";
  return text;
}

}  // namespace

const PrefixService& prefix_service() { return service_setting(); }

void use_prefix_service(PrefixService service) {
  service_setting() = std::move(service);
}

std::string prefix_request_target(std::string_view asn) {
  std::string target = kDataCallPath;
  target += "?resource=";
  // curl_easy_escape keeps exactly the unreserved characters and writes
  // every other byte as %XX in upper-case hex. A length of 0 would make it
  // measure the text itself, so the empty ASN is left out here.
  if (asn.empty()) return target;
  std::unique_ptr<char, CurlFree> escaped(
      curl_easy_escape(nullptr, asn.data(), static_cast<int>(asn.size())));
  if (escaped) target += escaped.get();
  return target;
}

std::vector<std::string> fetch_prefixes(std::string_view asn,
                                        const PrefixService& service) {
  ensure_curl_initialised();
  CurlHandle handle(curl_easy_init());
  if (!handle) {
    report_failure(asn, "cannot create an HTTP client handle");
    return {};
  }
  CURL* curl = handle.get();
  std::string url = service.scheme + "://" + service.host + ":" +
                    std::to_string(service.port) + prefix_request_target(asn);
  std::unique_ptr<curl_slist, HeaderListFree> headers(
      curl_slist_append(nullptr, "Accept: application/json"));
  std::string body;
  char error_detail[CURL_ERROR_SIZE] = "";
  StallWatch watch{curl};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tessarin/2.0");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // threads; no SIGALRM
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_detail);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, service.scheme.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!service.ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, service.ca_file.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // all it decodes
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);

  CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    report_failure(asn, watch.stalled
                            ? "timed out: no data for 12 seconds while "
                              "reading the answer"
                            : describe(result, error_detail));
    return {};
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return {};

  PrefixAnswer answer = read_prefix_answer(body);
  if (!answer.ok) {
    report_failure(asn, answer.problem);
    return {};
  }
  return std::move(answer.prefixes);
}

}  // namespace tessarin
