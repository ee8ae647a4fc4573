// One try of one download over HTTPS with libcurl: the request (validators
// of the cached copy, the PeeringDB key), the body written to a file while
// the answer is 200, and what the answer said about the copy.
#ifndef TESSARIN_DIRECTORY_BUILDER_FETCHING_TRANSFER_H_
#define TESSARIN_DIRECTORY_BUILDER_FETCHING_TRANSFER_H_

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace tessarin::directory_builder {

// The authorities a Transfer trusts in place of libcurl's defaults: the PEM
// file `file`, and the folder of hashed certificates `folder` when set.
struct Authorities {
  std::filesystem::path file;
  std::filesystem::path folder;
};

struct TransferRequest {
  std::string url;
  std::string etag;           // sent as If-None-Match when not empty
  std::string last_modified;  // sent as If-Modified-Since when not empty
  std::string api_key;        // sent as "Authorization: Api-Key" when set
};

// What a finished try gave.
struct TransferResult {
  CURLcode code = CURLE_OK;
  std::string detail;  // libcurl's own account of a failure, if any
  long status = 0;     // the final answer's HTTP status, 0 without one
  std::string etag;
  std::string last_modified;
  long retry_after = -1;  // seconds the server asked to wait, -1: none
  uint64_t bytes = 0;     // body bytes written to the file
};

class Transfer {
 public:
  // Sets up a handle that fetches `request` into `file` (truncated),
  // trusting `authorities` when not null (libcurl's defaults, the system's,
  // otherwise); https only, redirects followed, proxies taken from
  // the environment. `should_stop` returning true aborts the transfer.
  // Throws OutputError when `file` cannot be opened, std::runtime_error
  // when libcurl cannot make a handle.
  Transfer(const TransferRequest& request, const Authorities* authorities,
           const std::filesystem::path& file,
           const std::function<bool()>& should_stop);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* handle() const { return handle_; }
  bool conditional() const { return conditional_; }
  // Bytes received of the body so far, and its announced size (-1: unknown).
  uint64_t received() const { return received_; }
  int64_t expected() const { return expected_; }

  // Closes the file once libcurl ended the try with `code`, and reads the
  // answer. Never throws.
  TransferResult finish(CURLcode code);

 private:
  static size_t write_body(char* data, size_t size, size_t count, void* self);
  static int on_progress(void* self, curl_off_t total, curl_off_t now,
                         curl_off_t, curl_off_t);

  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::FILE* file_ = nullptr;
  std::function<bool()> should_stop_;
  char error_[CURL_ERROR_SIZE] = "";
  bool conditional_ = false;
  bool write_failed_ = false;
  uint64_t written_ = 0;
  uint64_t received_ = 0;
  int64_t expected_ = -1;
};

// The PEM text of the file `extra`. Throws OutputError when it cannot be
// read or holds no certificate.
std::string read_authorities(const std::filesystem::path& extra);

// libcurl's default folder of hashed authorities; empty when it has none.
std::filesystem::path default_authorities_folder();

// The PEM text of libcurl's default authority file followed by `extra`.
std::string ca_bundle_with(const std::string& extra);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_FETCHING_TRANSFER_H_
