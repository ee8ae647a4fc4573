#include "lookups/prefixes.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "base/text.h"
#include "lookups/curl_library.h"
#include "lookups/prefix_answer.h"

namespace tessarin {
namespace {

constexpr char kDataCallPath[] = "/data/announced-prefixes/data.json";
constexpr long kMaxRedirects = 30;

struct Curl {
  const CurlLibrary& library;
  CURL* handle;
  ~Curl() { library.easy_cleanup(handle); }
};

struct HeaderList {
  const CurlLibrary& library;
  curl_slist* list;
  ~HeaderList() { library.slist_free_all(list); }
};

size_t collect_body(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Each wait for data may last the stall limit; an answer that keeps
// delivering may take longer in all. libcurl's low-speed limit averages over a
// window, so a trickling answer would fail it: the idle time is measured here
// instead, from the moment a connection stands (connecting has its own limit).
struct StallWatch {
  const CurlLibrary* library;
  CURL* handle;
  std::chrono::milliseconds limit;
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
  watch->library->easy_getinfo(watch->handle, CURLINFO_APPCONNECT_TIME_T,
                               &connected);
  if (connected == 0 || received != watch->last_received) {
    watch->last_received = received;
    watch->last_activity = now;
    return 0;
  }
  if (now - watch->last_activity >= watch->limit) {
    watch->stalled = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

// "12" for 12 s, "0.5" for 500 ms.
std::string seconds_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000);
  return number_text(static_cast<double>(limit.count()) / 1000.0);
}

std::string describe(const CurlLibrary& curl, CURLcode code,
                     const char* detail) {
  std::string text = curl.easy_strerror(code);
  if (detail[0] != '\0') text += std::string(" (") + detail + ")";
  return text;
}

}  // namespace

std::string prefix_failure_line(std::string_view asn,
                                std::string_view failure) {
  return "Error fetching prefixes for " + escape_control_bytes(asn) + ": " +
         std::string(failure) + "\n";
}

struct CurlText {
  const CurlLibrary& library;
  char* text;
  ~CurlText() { library.free(text); }
};

std::string prefix_request_target(const CurlLibrary& curl,
                                  std::string_view asn) {
  std::string target = kDataCallPath;
  target += "?resource=";
  // curl_easy_escape keeps exactly the unreserved characters and writes
  // every other byte as %XX in upper-case hex, so no ASN can add a query
  // key or change the path. A length of 0 would make it measure the text
  // itself, so the empty ASN is left out here.
  if (asn.empty()) return target;
  CurlText escaped{curl, curl.easy_escape(nullptr, asn.data(),
                                          static_cast<int>(asn.size()))};
  if (escaped.text != nullptr) target += escaped.text;
  return target;
}

PrefixLookup fetch_prefixes(std::string_view asn,
                            const PrefixService& service) {
  PrefixLookup lookup;
  const CurlLibrary* library = curl_library(&lookup.failure);
  if (library == nullptr) return lookup;
  const CurlLibrary& lib = *library;
  CURL* raw = lib.easy_init();
  if (raw == nullptr) {
    lookup.failure = "cannot create an HTTP client handle";
    return lookup;
  }
  Curl handle{lib, raw};
  std::string url = service.scheme + "://" + service.host + ":" +
                    std::to_string(service.port) +
                    prefix_request_target(lib, asn);
  HeaderList headers{lib,
                     lib.slist_append(nullptr, "Accept: application/json")};
  std::string body;
  char error_detail[CURL_ERROR_SIZE] = "";
  StallWatch watch{&lib, raw, service.stall_limit};

  auto set = lib.easy_setopt;
  set(raw, CURLOPT_URL, url.c_str());
  set(raw, CURLOPT_HTTPHEADER, headers.list);
  set(raw, CURLOPT_USERAGENT, "Tessarin/2.0");
  set(raw, CURLOPT_NOSIGNAL, 1L);  // threads; no SIGALRM
  set(raw, CURLOPT_ERRORBUFFER, error_detail);
  set(raw, CURLOPT_PROTOCOLS_STR, service.scheme.c_str());
  set(raw, CURLOPT_FOLLOWLOCATION, 1L);
  set(raw, CURLOPT_MAXREDIRS, kMaxRedirects);
  set(raw, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(raw, CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(service.connect_limit.count()));
  set(raw, CURLOPT_SSL_VERIFYPEER, 1L);
  set(raw, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!service.ca_file.empty()) {
    set(raw, CURLOPT_CAINFO, service.ca_file.c_str());
  }
  set(raw, CURLOPT_ACCEPT_ENCODING, "");  // all it decodes
  set(raw, CURLOPT_FORBID_REUSE, 1L);
  set(raw, CURLOPT_WRITEFUNCTION, collect_body);
  set(raw, CURLOPT_WRITEDATA, &body);
  set(raw, CURLOPT_NOPROGRESS, 0L);
  set(raw, CURLOPT_XFERINFOFUNCTION, watch_progress);
  set(raw, CURLOPT_XFERINFODATA, &watch);

  CURLcode result = lib.easy_perform(raw);
  if (result != CURLE_OK) {
    lookup.failure = watch.stalled ? "timed out: no data for " +
                                         seconds_text(service.stall_limit) +
                                         " seconds while reading the answer"
                                   : describe(lib, result, error_detail);
    return lookup;
  }
  long status = 0;
  lib.easy_getinfo(raw, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return lookup;

  PrefixAnswer answer = read_prefix_answer(body);
  if (!answer.ok) {
    lookup.failure = std::move(answer.problem);
    return lookup;
  }
  lookup.prefixes = std::move(answer.prefixes);
  return lookup;
}

}  // namespace tessarin
