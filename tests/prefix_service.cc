#include "tests/prefix_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// The test binary is built knowing the source folder, and with it the script
// that makes the authority; serve-prefixes is not, and is handed the folder
// the script made instead.
#ifdef TESSARIN_SOURCE_DIR
const char* const kAuthorityScript =
    TESSARIN_SOURCE_DIR "/scripts/test-authority";
#else
const char* const kAuthorityScript = nullptr;
#endif

// The test authority and every certificate it issued, made once per process
// by scripts/test-authority in a private folder that is removed when the
// process ends, so that every harness trusts and presents the same kind of
// certificates.
class TestAuthority {
 public:
  TestAuthority() {
    if (kAuthorityScript == nullptr) {
      throw std::runtime_error(
          "built without the source folder: no test authority script");
    }
    std::string pattern =
        (fs::temp_directory_path() / "tessarin-pki-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a folder for test certificates");
    }
    dir_ = pattern;
    const std::string log = (dir_ / "script.log").string();
    const std::string command = quoted(kAuthorityScript) + " " +
                                quoted(dir_.string()) + " >/dev/null 2>" +
                                quoted(log);
    if (std::system(command.c_str()) != 0) {
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
      throw std::runtime_error("failed: " + command + "\n" + text.str());
    }
  }
  ~TestAuthority() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  std::string pem(const std::string& name) const {
    return (dir_ / (name + ".pem")).string();
  }
  std::string key(const std::string& name) const {
    return (dir_ / (name + ".key")).string();
  }

 private:
  static std::string quoted(const std::string& path) {
    return "'" + path + "'";
  }

  fs::path dir_;
};

const TestAuthority& authority() {
  static const TestAuthority instance;
  return instance;
}

std::string certificate_name(PrefixTestService::Certificate certificate) {
  return certificate == PrefixTestService::Certificate::kGood ? "server"
                                                              : "wrong-name";
}

// A script may still be writing when the client has already hung up (a
// client that gave up on a stalled answer); the TLS layer writes with plain
// write(2), which would end the whole test process with SIGPIPE.
void ignore_broken_pipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

struct Socket {
  int fd;
  explicit Socket(int value) : fd(value) {}
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

// Binds `fd` to an ephemeral loopback port and returns the port.
int bind_loopback(int fd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  return ntohs(address.sin_port);
}

}  // namespace

PrefixTestService::PrefixTestService(Certificate certificate)
    : PrefixTestService(PrefixServiceSetup{
          .certificate_file = authority().pem(certificate_name(certificate)),
          .key_file = authority().key(certificate_name(certificate))}) {}

PrefixTestService::PrefixTestService(const PrefixServiceSetup& setup)
    : server_(setup.certificate_file.c_str(), setup.key_file.c_str()) {
  ignore_broken_pipes();
  if (!server_.is_valid()) {
    throw std::runtime_error("the test service cannot load its certificate");
  }
  // A client's idle keep-alive connection holds a server thread; keep that
  // short so that stopping never waits long for one.
  server_.set_keep_alive_timeout(1);
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        std::function<void(const httplib::Request&, httplib::Response&)> script;
        {
          std::lock_guard lock(mutex_);
          targets_.push_back(request.target);
          script = script_;
        }
        if (script) {
          script(request, response);
        } else {
          response.status = 500;
          response.set_content("no answer scripted", "text/plain");
        }
        return httplib::Server::HandlerResponse::Handled;
      });
  if (setup.threads > 0) {
    const auto threads = static_cast<size_t>(setup.threads);
    server_.new_task_queue = [threads] {
      return new httplib::ThreadPool(threads);
    };
  }
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test service cannot bind");
  listener_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only takes effect once the server runs.
  while (!server_.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

PrefixTestService::~PrefixTestService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  server_.stop();
  listener_.join();
}

int PrefixTestService::port() const { return port_; }

PrefixService PrefixTestService::endpoint() const {
  return PrefixService{.scheme = "https",
                       .host = "127.0.0.1",
                       .port = port_,
                       .ca_file = ca_file()};
}

std::string PrefixTestService::ca_file() { return authority().pem("ca"); }

std::string PrefixTestService::other_ca_file() {
  return authority().pem("other-ca");
}

void PrefixTestService::answer_with(
    std::function<void(const httplib::Request&, httplib::Response&)> script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void PrefixTestService::answer_prefixes(
    const std::vector<std::string>& prefixes) {
  answer_with(
      [prefixes](const httplib::Request& request, httplib::Response& response) {
        response.status = 200;
        response.set_content(
            prefix_document(prefixes, request.get_param_value("resource")),
            "application/json");
      });
}

std::vector<std::string> PrefixTestService::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void PrefixTestService::stall(double seconds) {
  std::unique_lock lock(mutex_);
  stopping_changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return stopping_; });
}

std::string prefix_document(const std::vector<std::string>& prefixes,
                            const std::string& resource) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const std::string& prefix : prefixes) {
    entries.push_back({{"prefix", prefix},
                       {"timelines",
                        {{{"starttime", "2024-01-01T00:00:00"},
                          {"endtime", "2024-01-02T00:00:00"}}}}});
  }
  nlohmann::ordered_json document = {
      {"status", "ok"},
      {"data", {{"prefixes", nullptr}, {"resource", resource}}}};
  // Moved in, not copied: a benchmark's answer lists 20,000 of them.
  document["data"]["prefixes"] = std::move(entries);
  // The resource echoes the request, which may hold any bytes at all.
  return document.dump(-1, ' ', false,
                       nlohmann::ordered_json::error_handler_t::replace);
}

// bench/soak.py checks answers by the same rule.
std::vector<std::string> documentation_prefixes(const std::string& resource) {
  unsigned number = 0;
  for (char c : resource) {
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  }
  std::vector<std::string> prefixes;
  if (number % 10 != 0) {
    for (unsigned i = 0; i < 1 + number % 5; ++i) {
      prefixes.push_back("198.51." + std::to_string((number + i) % 256) +
                         ".0/24");
    }
    prefixes.push_back("2001:db8:" + std::to_string(number % 10000) + "::/48");
  }
  return prefixes;
}

std::string gzip(const std::string& data) {
  std::string compressed;
  httplib::detail::gzip_compressor compressor;
  const bool done =
      compressor.compress(data.data(), data.size(), /*last=*/true,
                          [&compressed](const char* chunk, size_t length) {
                            compressed.append(chunk, length);
                            return true;
                          });
  if (!done) throw std::runtime_error("gzip compression failed");
  return compressed;
}

int closed_port() {
  // Bound but never listening: connections to it are refused, and holding
  // it only for the look-up makes a clash with another listener unlikely.
  Socket socket_fd(socket(AF_INET, SOCK_STREAM, 0));
  return bind_loopback(socket_fd.fd);
}

SilentListener::SilentListener() {
  Socket listener(socket(AF_INET, SOCK_STREAM, 0));
  port_ = bind_loopback(listener.fd);
  // The kernel completes the TCP handshake for queued connections, so a
  // client connects, sends its TLS greeting and never hears back.
  if (listen(listener.fd, 16) != 0) {
    throw std::runtime_error("cannot listen on a loopback socket");
  }
  fd_ = std::exchange(listener.fd, -1);
}

SilentListener::~SilentListener() { close(fd_); }

int SilentListener::port() const { return port_; }

}  // namespace tessarin::testing
