#include "lookups/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace tessarin {
namespace {

struct Loaded {
  CurlLibrary library{};
  bool ok = false;
  std::string error;
};

template <typename Function>
bool find(void* handle, const char* name, Function& function,
          std::string& error) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) error = std::string("libcurl lacks ") + name;
  return function != nullptr;
}

Loaded load() {
  Loaded loaded;
  // Never unloaded: handles made from it live on request threads.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    loaded.error = std::string("cannot load libcurl: ") +
                   (reason ? reason : "unknown reason");
    return loaded;
  }
  CurlLibrary& l = loaded.library;
  decltype(&::curl_global_init) global_init = nullptr;
  loaded.ok =
      find(handle, "curl_global_init", global_init, loaded.error) &&
      find(handle, "curl_easy_init", l.easy_init, loaded.error) &&
      find(handle, "curl_easy_cleanup", l.easy_cleanup, loaded.error) &&
      find(handle, "curl_easy_setopt", l.easy_setopt, loaded.error) &&
      find(handle, "curl_easy_getinfo", l.easy_getinfo, loaded.error) &&
      find(handle, "curl_easy_perform", l.easy_perform, loaded.error) &&
      find(handle, "curl_easy_strerror", l.easy_strerror, loaded.error) &&
      find(handle, "curl_easy_escape", l.easy_escape, loaded.error) &&
      find(handle, "curl_free", l.free, loaded.error) &&
      find(handle, "curl_slist_append", l.slist_append, loaded.error) &&
      find(handle, "curl_slist_free_all", l.slist_free_all, loaded.error);
  // Global set-up must happen once, before handles are made on several
  // threads at a time.
  if (loaded.ok && global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.ok = false;
    loaded.error = "cannot initialise libcurl";
  }
  return loaded;
}

}  // namespace

const CurlLibrary* curl_library(std::string* error) {
  static const Loaded loaded = load();  // thread-safe, once
  if (!loaded.ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace tessarin
