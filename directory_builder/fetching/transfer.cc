/*
 * Carries out one HTTPS download attempt: the constructor opens the output file and sets every
 * libcurl option, but starts nothing itself. Whoever drives the handle then makes libcurl call
 * back into the object, which appends body data to the file and keeps the byte counts that a
 * progress display can read. Once libcurl has ended the attempt, finish() closes the file and
 * turns the handle's state into a result, so it has to come after the transfer and before the
 * object goes. The free functions at the end gather PEM text and libcurl's default locations of
 * authorities.
 */
#include "directory_builder/fetching/transfer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "directory_builder/atomic_writer.h"

namespace tessarin::directory_builder {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A transfer that delivers nothing for this long is taken as stalled; the
// speed limit's average over the window makes 1 byte/s mean "nothing".
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;
// Large reads and writes: the full sources are tens of megabytes.
constexpr size_t kFileBuffer = 1 << 20;
constexpr long kReceiveBuffer = 512 * 1024;

// Index 0 with request -1 picks the first header of that name in the last answer, so after a
// redirect the validators come from the final server and not from the hop. A missing header and a
// failed lookup both give an empty string, and the value is copied because libcurl owns the
// original.
std::string header_value(CURL* handle, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) !=
      CURLHE_OK) {
    return {};
  }
  return header->value;
}

// A file that cannot be opened gives the same empty string as an empty file; callers decide what
// that means.
std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Transfer::Transfer(const TransferRequest& request,
                   const Authorities* authorities,
                   const std::filesystem::path& file,
                   const std::function<bool()>& should_stop)
    : should_stop_(should_stop) {
  file_ = std::fopen(file.c_str(), "wb");
  if (file_ == nullptr) {
    throw OutputError("cannot write " + file.string() + ": " +
                      std::strerror(errno));
  }
  // Has to come before the first write to the stream. With a null buffer the C library allocates
  // the 1 MiB itself and releases it at fclose.
  std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
  handle_ = curl_easy_init();
  if (handle_ == nullptr) {
    // The destructor does not run for an object whose constructor throws, so the file has to be
    // closed by hand here.
    std::fclose(file_);
    throw std::runtime_error("libcurl cannot create a transfer");
  }
  // The key travels only in this header list; libcurl leaves a custom
  // Authorization header out when a redirect leads to another host.
  if (!request.etag.empty()) {
    headers_ =
        curl_slist_append(headers_, ("If-None-Match: " + request.etag).c_str());
  }
  if (!request.last_modified.empty()) {
    headers_ = curl_slist_append(
        headers_, ("If-Modified-Since: " + request.last_modified).c_str());
  }
  if (!request.api_key.empty()) {
    headers_ = curl_slist_append(
        headers_, ("Authorization: Api-Key " + request.api_key).c_str());
  }
  // A 304 answer only makes sense when at least one validator was sent; this records whether one
  // was.
  conditional_ = !request.etag.empty() || !request.last_modified.empty();

  curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
  // libcurl keeps a pointer to this list instead of copying it, unlike the URL string above, so
  // the list has to live as long as the handle uses it.
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(handle_, CURLOPT_USERAGENT, "tessarin-directory");
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes its message straight into this member, one reason why the object must not move
  // while the handle exists.
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Works together with the next option: an average below 1 byte/s over 60 seconds ends the
  // transfer, while a slow but steady one may take as long as it needs.
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (authorities != nullptr) {
    curl_easy_setopt(handle_, CURLOPT_CAINFO, authorities->file.c_str());
    // An empty folder leaves libcurl's own setting for the folder untouched.
    if (!authorities->folder.empty()) {
      curl_easy_setopt(handle_, CURLOPT_CAPATH, authorities->folder.c_str());
    }
  }
  curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "");  // all it decodes
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  // Progress calls are off by default; without this on_progress would not run, and neither the
  // byte counts nor should_stop would work.
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
}

Transfer::~Transfer() {
  // Still open only when finish() was not reached. The handle is cleaned up before the header list
  // it points to is freed.
  if (file_ != nullptr) std::fclose(file_);
  curl_easy_cleanup(handle_);
  curl_slist_free_all(headers_);
}

size_t Transfer::write_body(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  // Only a 200 answer's body is the source; an error page is read and
  // dropped so that the connection stays usable.
  long status = 0;
  curl_easy_getinfo(transfer->handle_, CURLINFO_RESPONSE_CODE, &status);
  const size_t length = size * count;
  // Claiming the whole length tells libcurl that the data was consumed; a smaller number would end
  // the transfer as a write error.
  if (status != 200) return length;
  if (std::fwrite(data, 1, length, transfer->file_) != length) {
    transfer->write_failed_ = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  transfer->written_ += length;
  return length;
}

int Transfer::on_progress(void* self, curl_off_t total, curl_off_t now,
                          curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->received_ = static_cast<uint64_t>(now);
  // libcurl reports a total of 0 while the size is unknown, which becomes -1 here; a total of 5000
  // stays 5000.
  transfer->expected_ = total > 0 ? static_cast<int64_t>(total) : -1;
  return transfer->should_stop_() ? 1 : 0;  // non-zero aborts at once
}

TransferResult Transfer::finish(CURLcode code) {
  TransferResult result;
  // fclose flushes what is still in the 1 MiB buffer, so a full disk may show up only here.
  // Clearing the pointer keeps the destructor from closing the file again, and finish() must be
  // called only once.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  // Only a success is turned into a write error; a transfer that had already failed keeps its own
  // code.
  if (code == CURLE_OK && !closed) {
    code = CURLE_WRITE_ERROR;
    write_failed_ = true;
  }
  result.code = code;
  result.detail = write_failed_ ? "cannot write the download to the disk"
                                : std::string(error_);
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &result.status);
  result.etag = header_value(handle_, "ETag");
  result.last_modified = header_value(handle_, "Last-Modified");
  curl_off_t retry_after = 0;
  // libcurl reads both forms (seconds and a date); 0 means none was sent.
  if (curl_easy_getinfo(handle_, CURLINFO_RETRY_AFTER, &retry_after) ==
          CURLE_OK &&
      retry_after > 0) {
    result.retry_after = static_cast<long>(retry_after);
  }
  result.bytes = written_;
  return result;
}

std::string read_authorities(const std::filesystem::path& extra) {
  std::string text = read_whole(extra);
  // An unreadable file reads as empty text and so lacks the marker too, which lets one check cover
  // both failures. The certificate itself is not parsed here.
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    throw OutputError("cannot read a PEM certificate from " + extra.string());
  }
  return text;
}

namespace {

// One of libcurl's built-in locations of the system's authorities.
std::string default_location(CURLINFO which) {
  // The location belongs to the probe handle, so it is copied into the returned string before the
  // handle is cleaned up.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(),
                                                            curl_easy_cleanup);
  char* location = nullptr;
  if (!probe || curl_easy_getinfo(probe.get(), which, &location) != CURLE_OK ||
      location == nullptr) {
    return {};
  }
  return location;
}

}  // namespace

std::filesystem::path default_authorities_folder() {
  return default_location(CURLINFO_CAPATH);
}

std::string ca_bundle_with(const std::string& extra) {
  // Without a default file the bundle is just `extra`. The added newline keeps the last line of
  // the default file from running into the first line of `extra`, which would spoil both PEM
  // markers.
  std::string bundle = read_whole(default_location(CURLINFO_CAINFO));
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  return bundle + extra;
}

}  // namespace tessarin::directory_builder
