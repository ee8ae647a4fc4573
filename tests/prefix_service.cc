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

// The test authority and every certificate it issued, made once per process
// in a private folder that is removed when the process ends. Elliptic-curve
// keys keep the set-up to a fraction of a second.
class TestAuthority {
 public:
  TestAuthority() {
    std::string pattern =
        (fs::temp_directory_path() / "tessarin-pki-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a folder for test certificates");
    }
    dir_ = pattern;
    make_authority("ca", "Tessarin Test Authority");
    make_authority("other", "Unrelated Test Authority");
    make_server("good", "localhost", "DNS:localhost,IP:127.0.0.1");
    make_server("wrong", "wrong.example", "DNS:wrong.example");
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

  // Runs one openssl command line; its diagnostics end up in the exception.
  void openssl(const std::string& arguments) const {
    const std::string log = (dir_ / "openssl.log").string();
    const std::string command =
        "openssl " + arguments + " >/dev/null 2>" + quoted(log);
    if (std::system(command.c_str()) != 0) {
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      throw std::runtime_error("failed: " + command + "\n" + text.str());
    }
  }

  std::string new_key_and_request(const std::string& name,
                                  const std::string& common_name) const {
    return "req -x509 -days 30 -nodes -newkey ec"
           " -pkeyopt ec_paramgen_curve:prime256v1 -keyout " +
           quoted(key(name)) + " -out " + quoted(pem(name)) +
           " -subj '/CN=" + common_name + "'";
  }

  void make_authority(const std::string& name,
                      const std::string& common_name) const {
    openssl(new_key_and_request(name, common_name) +
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
  }

  void make_server(const std::string& name, const std::string& common_name,
                   const std::string& alt_names) const {
    openssl(new_key_and_request(name, common_name) + " -CA " +
            quoted(pem("ca")) + " -CAkey " + quoted(key("ca")) +
            " -addext basicConstraints=critical,CA:FALSE"
            " -addext extendedKeyUsage=serverAuth -addext subjectAltName=" +
            alt_names);
  }

  fs::path dir_;
};

const TestAuthority& authority() {
  static const TestAuthority instance;
  return instance;
}

std::string certificate_name(PrefixTestService::Certificate certificate) {
  return certificate == PrefixTestService::Certificate::kGood ? "good"
                                                              : "wrong";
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
    : server_(authority().pem(certificate_name(certificate)).c_str(),
              authority().key(certificate_name(certificate)).c_str()) {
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
  return authority().pem("other");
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
      {"data", {{"prefixes", entries}, {"resource", resource}}}};
  // The resource echoes the request, which may hold any bytes at all.
  return document.dump(-1, ' ', false,
                       nlohmann::ordered_json::error_handler_t::replace);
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
