// libcurl, loaded on the first prefix lookup instead of at start-up: with
// the thirty-odd libraries it pulls in, loading it costs about 17 ms, most
// of what the console would otherwise need from exec to accepting.
#ifndef TESSARIN_LOOKUPS_CURL_LIBRARY_H_
#define TESSARIN_LOOKUPS_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <string>

namespace tessarin {

// The libcurl entry points the prefix client uses.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_escape) easy_escape;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// libcurl, loaded and globally initialised once for the process; null when
// it cannot be loaded, with the reason in `*error`.
const CurlLibrary* curl_library(std::string* error);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_CURL_LIBRARY_H_
