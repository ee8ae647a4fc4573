// serve-prefixes: the tests' local HTTPS prefix service as a program of its
// own, for the browser tests, the benchmarks, the soak test and
// scripts/run-dev; the C++ tests run the same PrefixTestService in their own
// process. Its options, fixture and control paths: serve_prefixes_help.h.
#include <pthread.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/prefix_service.h"
#include "tests/tools/serve_prefixes_help.h"

namespace {

using tessarin::testing::documentation_prefixes;
using tessarin::testing::prefix_document;
using tessarin::testing::PrefixServiceSetup;
using tessarin::testing::PrefixTestService;
using Prefixes = std::vector<std::string>;

constexpr char kDataPath[] = "/data/announced-prefixes/data.json";
// cpp-httplib compresses "application/json", and only that, for a client
// that accepts it: brotli would take seconds over 20,000 prefixes.
constexpr char kJson[] = "application/json; charset=utf-8";
// A release waits this long for the request it is meant for, which may still
// be on its way through the console.
constexpr auto kReleaseWait = std::chrono::seconds(10);
// The isolation benchmark holds 64 lookups open at once and meanwhile asks
// how many are open; every request holds a thread until it is answered.
constexpr int kThreads = 128;

struct Failure {
  int status = 200;
  std::string body;
};
// Only ever read, from the fixture; nlohmann's macro would also define a
// to_json that nothing calls, which Clang reports as unused.
void from_json(const nlohmann::json& json, Failure& failure) {
  const Failure defaults;
  failure.status = json.value("status", defaults.status);
  failure.body = json.value("body", defaults.body);
}

struct Settings {
  std::filesystem::path authority;
  std::map<std::string, Prefixes> prefixes;
  std::optional<Prefixes> otherwise;
  std::set<std::string> held;
  std::map<std::string, Failure> failures;
  std::chrono::duration<double> delay{0};
  bool log = false;
};

Prefixes numbered_prefixes(int count) {
  Prefixes prefixes;
  for (int i = 0; i < count; ++i) {
    prefixes.push_back("10." + std::to_string(i / 256) + "." +
                       std::to_string(i % 256) + ".0/24");
  }
  return prefixes;
}

void read_fixture(const std::string& file, Settings& settings) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  const nlohmann::json fixture = nlohmann::json::parse(in);
  settings.prefixes = fixture.value("prefixes", settings.prefixes);
  if (fixture.contains("otherwise")) {
    settings.otherwise = fixture.at("otherwise").get<Prefixes>();
  }
  settings.held = fixture.value("held", settings.held);
  settings.failures = fixture.value("failures", settings.failures);
}

// The whole of `value` as a number of type T, or a message naming `option`.
template <typename T>
T number(const std::string& option, const std::string& value) {
  T result{};
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), result);
  if (error != std::errc() || end != value.data() + value.size()) {
    throw std::runtime_error(option + " takes a number, not " + value);
  }
  return result;
}

// The command line, or a message why it cannot be used.
Settings parse(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kServePrefixesHelp, stdout);
      std::exit(0);
    }
    if (option == "--log") {
      settings.log = true;
      continue;
    }
    if (i + 1 == argc) throw std::runtime_error(option + " needs a value");
    const std::string value = argv[++i];
    if (option == "--authority") {
      settings.authority = value;
    } else if (option == "--fixture") {
      read_fixture(value, settings);
    } else if (option == "--prefixes") {
      const int count = number<int>(option, value);
      if (count < 0 || count > 65536) {
        throw std::runtime_error("--prefixes takes 0 to 65536");
      }
      // The fixture's "otherwise" wins, whichever option comes first.
      if (!settings.otherwise) settings.otherwise = numbered_prefixes(count);
    } else if (option == "--delay") {
      settings.delay =
          std::chrono::duration<double>(number<double>(option, value));
    } else {
      throw std::runtime_error("unknown option " + option);
    }
  }
  if (settings.authority.empty()) {
    throw std::runtime_error("--authority DIR is required");
  }
  return settings;
}

void answer_json(httplib::Response& response, int status,
                 const nlohmann::json& body) {
  response.status = status;
  response.set_content(
      body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
      kJson);
}

// Every answer and control request, called on the service's threads. Held
// and delayed answers wait here until released, or until stop().
class Answers {
 public:
  explicit Answers(Settings settings) : settings_(std::move(settings)) {}

  void answer(const httplib::Request& request, httplib::Response& response) {
    if (settings_.log) {
      std::fprintf(stderr, "%s %s\n", request.method.c_str(),
                   request.target.c_str());
    }
    const std::string resource = request.get_param_value("resource");
    if (request.path == kDataPath) return lookup(resource, response);
    if (request.path == "/control/release" && request.method == "POST") {
      return release(resource, request.get_param_value("wait") != "0",
                     response);
    }
    std::lock_guard lock(mutex_);
    if (request.path == "/control/lookups") {
      return answer_json(response, 200, lookups_);
    }
    if (request.path == "/control/open") {
      return answer_json(response, 200, {{"open", open_}});
    }
    answer_json(response, 404, {{"status", "error"}});
  }

  // Wakes every waiting answer and release, for the service to stop.
  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }

 private:
  void lookup(const std::string& resource, httplib::Response& response) {
    {
      std::unique_lock lock(mutex_);
      lookups_.push_back(resource);
      ++open_;
      changed_.wait_for(lock, settings_.delay, [this] { return stopping_; });
      if (settings_.held.contains(resource)) {
        const unsigned long ticket = releases_[resource];
        ++held_[resource];
        changed_.notify_all();
        changed_.wait(
            lock, [&] { return stopping_ || releases_[resource] != ticket; });
      }
      --open_;
      if (stopping_) {
        response.status = 503;
        return;
      }
    }
    if (const auto failure = settings_.failures.find(resource);
        failure != settings_.failures.end()) {
      response.status = failure->second.status;
      response.set_content(failure->second.body, kJson);
      return;
    }
    std::lock_guard lock(mutex_);
    if (last_document_.empty() || last_resource_ != resource) {
      const auto listed = settings_.prefixes.find(resource);
      last_document_ =
          listed != settings_.prefixes.end()
              ? prefix_document(listed->second, resource)
          : settings_.otherwise
              ? prefix_document(*settings_.otherwise, resource)
              : prefix_document(documentation_prefixes(resource), resource);
      last_resource_ = resource;
    }
    response.set_content(last_document_, kJson);
  }

  void release(const std::string& resource, bool wait,
               httplib::Response& response) {
    std::unique_lock lock(mutex_);
    if (wait) {
      changed_.wait_for(lock, kReleaseWait,
                        [&] { return stopping_ || held_[resource] > 0; });
    }
    const int released = std::exchange(held_[resource], 0);
    ++releases_[resource];
    changed_.notify_all();
    answer_json(response, 200, {{"released", released}});
  }

  const Settings settings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::string> lookups_;
  int open_ = 0;
  // Per held resource: requests waiting, and releases so far; a request
  // waits until the count of releases moves past the one it arrived at.
  std::map<std::string, int> held_;
  std::map<std::string, unsigned long> releases_;
  // The last answer: the volume benchmark asks for the same 20,000 prefixes
  // again and again, and building them takes longer than the console's part.
  std::string last_resource_;
  std::string last_document_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<Settings> settings;
  try {
    settings = parse(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "serve-prefixes: %s\n(--help lists the options)\n",
                 e.what());
    return 2;
  }
  // Blocked before any thread starts, so that only sigwait below takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const std::filesystem::path authority =
      std::filesystem::absolute(settings->authority);
  try {
    // Declared first, to outlive the service, whose threads call it.
    Answers answers(std::move(*settings));
    PrefixTestService service(PrefixServiceSetup{
        .certificate_file = (authority / "server.pem").string(),
        .key_file = (authority / "server.key").string(),
        .threads = kThreads});
    service.answer_with([&answers](const httplib::Request& request,
                                   httplib::Response& response) {
      answers.answer(request, response);
    });
    std::printf(
        "TESSARIN_PREFIX_HOST=127.0.0.1\nTESSARIN_PREFIX_PORT=%d\n"
        "TESSARIN_PREFIX_CA_FILE=%s\n",
        service.port(), (authority / "ca.pem").c_str());
    std::fflush(stdout);
    int signal_number = 0;
    sigwait(&stop, &signal_number);
    answers.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "serve-prefixes: %s\n", e.what());
    return 1;
  }
  return 0;
}
