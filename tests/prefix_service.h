// A local HTTPS prefix service for tests: listens on 127.0.0.1 with an
// ephemeral port, presents a certificate from a test authority made at run
// time by scripts/test-authority, and answers every request with whatever the
// test scripted. serve-prefixes (tests/tools/) runs it as a program of its own.
#ifndef TESSARIN_TESTS_PREFIX_SERVICE_H_
#define TESSARIN_TESTS_PREFIX_SERVICE_H_

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lookups/prefixes.h"

namespace tessarin::testing {

// What a PrefixTestService presents and how many requests it answers at once.
struct PrefixServiceSetup {
  // PEM files: the certificate it presents and that certificate's key.
  std::string certificate_file;
  std::string key_file;
  // Requests answered at the same time, others waiting for a free thread;
  // 0 keeps cpp-httplib's default.
  int threads = 0;
};

class PrefixTestService {
 public:
  // kGood names localhost and 127.0.0.1; kWrongName only wrong.example.
  // Both are signed by the test authority.
  enum class Certificate { kGood, kWrongName };

  explicit PrefixTestService(Certificate certificate = Certificate::kGood);
  // Presents the certificate named in `setup` instead of one of the test
  // authority made in this process; throws when it cannot be loaded.
  explicit PrefixTestService(const PrefixServiceSetup& setup);
  // Stops promptly even while a scripted answer is stalling.
  ~PrefixTestService();

  PrefixTestService(const PrefixTestService&) = delete;
  PrefixTestService& operator=(const PrefixTestService&) = delete;

  int port() const;
  // The endpoint for fetch_prefixes: https, 127.0.0.1, port(), trusting the
  // test authority.
  PrefixService endpoint() const;

  // The test authority's certificate (PEM file).
  static std::string ca_file();
  // An authority that signed nothing here.
  static std::string other_ca_file();

  // From now on every request is answered by `script`, called on one of the
  // server's threads after the request's target has been recorded.
  void answer_with(
      std::function<void(const httplib::Request&, httplib::Response&)> script);
  // Status 200 and a service-shaped document listing `prefixes` in order.
  void answer_prefixes(const std::vector<std::string>& prefixes);

  // Request targets received (path and query exactly as sent), in order.
  std::vector<std::string> targets() const;

  // Blocks the calling script thread for `seconds` or until the service
  // stops, whichever comes first.
  void stall(double seconds);

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread listener_;

  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::function<void(const httplib::Request&, httplib::Response&)> script_;
  std::vector<std::string> targets_;
};

// The service's answer document for `resource` listing `prefixes` in order,
// as JSON text.
std::string prefix_document(const std::vector<std::string>& prefixes,
                            const std::string& resource = "AS64496");

// A few documentation prefixes (198.51.x.0/24, 2001:db8:x::/48) derived from
// the digits of `resource`; none when its digits end in 0.
std::vector<std::string> documentation_prefixes(const std::string& resource);

// `data` compressed as a gzip stream.
std::string gzip(const std::string& data);

// A TCP port on 127.0.0.1 where nothing listens (connection refused).
int closed_port();

// A TCP listener on 127.0.0.1 whose connections complete but never receive a
// byte, so a TLS handshake with it stalls.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_PREFIX_SERVICE_H_
