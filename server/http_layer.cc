#include "server/http_layer.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "page/text.h"
#include "server/decoding.h"
#include "server/route_matching.h"
#include "server/standard_pages.h"

namespace tessarin {
namespace {

constexpr char kServerName[] = "Tessarin/2.0";
constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr size_t kChunkSize = 64 * 1024;
constexpr size_t kThreadStack = 1024 * 1024;
constexpr auto kIdleThreadLife = std::chrono::seconds(2);

// A slow prefix lookup must never hold up a page, so every request gets a
// thread of its own: an idle thread when one is waiting, else a new one,
// with no limit. Reusing threads spares a thread creation per request;
// threads idle for a while end, so the count falls back after a burst.
class ThreadPerRequest : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->idle > 0) {
        --state_->idle;  // that thread is now spoken for
        state_->tasks.push_back(std::move(task));
        state_->wake.notify_one();
        return;
      }
    }
    start_thread(std::move(task));
  }
  // Requests still running when the server stops are abandoned; the state
  // lives on with the threads that still use it.
  void shutdown() override {}

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    size_t idle = 0;
  };
  struct Start {
    std::shared_ptr<State> state;
    std::function<void()> task;
  };

  void start_thread(std::function<void()> task) {
    auto* start = new Start{state_, std::move(task)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A request needs far less than the default 8 MiB of stack, and small
    // stacks are kept by the C library for reuse.
    pthread_attr_setstacksize(&attributes, kThreadStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, work, start);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
      // Out of threads: serving on the accept thread is slower but still
      // answers, and it closes the connection's socket.
      std::unique_ptr<Start> owned(start);
      owned->task();
    }
  }

  static void* work(void* argument) {
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    std::shared_ptr<State> state = std::move(start->state);
    std::function<void()> task = std::move(start->task);
    start.reset();
    while (true) {
      task();
      task = nullptr;
      std::unique_lock<std::mutex> lock(state->mutex);
      ++state->idle;
      if (!state->wake.wait_for(lock, kIdleThreadLife,
                                [&state] { return !state->tasks.empty(); })) {
        --state->idle;
        return nullptr;
      }
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::string request_line(const httplib::Request& req) {
  return req.method + " " + req.target + " " + req.version;
}

void answer_page(httplib::Response& res, int status, std::string_view detail) {
  res.status = status;
  res.body = standard_page(status, detail);
  res.set_header("Content-Type", kHtml);
}

// The answers the server gives by itself, in the order it checks for them.
// Returns the route match when the request is for a handler.
std::optional<RouteMatch> admit(const httplib::Request& req,
                                httplib::Response& res,
                                std::span<const Route> routes) {
  if (!is_local_host(req.get_header_value("Host"))) {
    answer_page(res, 403,
                "This console answers requests addressed to this machine "
                "only.");
    return std::nullopt;
  }
  RouteMatch match = match_route(routes, req.target);
  if (match.route == nullptr) {
    answer_page(res, 404, "The requested URL was not found on the server.");
    return std::nullopt;
  }
  if (req.method == "OPTIONS") {
    res.status = 200;
    res.set_header("Allow", allow_header(match.route->methods));
    return std::nullopt;
  }
  if (!method_served(req.method, match.route->methods)) {
    answer_page(res, 405, "The method is not allowed for the requested URL.");
    res.set_header("Allow", allow_header(match.route->methods));
    return std::nullopt;
  }
  return match;
}

void repair_fields(FormFields& form) {
  for (auto& [name, value] : form) {
    if (!is_valid_utf8(name)) name = repair_utf8(name);
    if (!is_valid_utf8(value)) value = repair_utf8(value);
  }
}

// Form fields of a body that the library has already read.
FormFields form_of_read_body(const httplib::Request& req) {
  FormFields form;
  if (req.is_multipart_form_data()) {
    for (const auto& [name, part] : req.files) {
      if (part.filename.empty()) form.emplace_back(name, part.content);
    }
    repair_fields(form);
  } else if (is_urlencoded_form(req.get_header_value("Content-Type"))) {
    form = decode_urlencoded(req.body);
  }
  return form;
}

// Reads the whole body through `reader`, keeping form fields only. Parts of
// a multipart body that carry a file name are uploads, not fields. Returns
// false when the body cannot be read.
bool read_form_body(const httplib::Request& req,
                    const httplib::ContentReader& reader, FormFields& form) {
  if (req.is_multipart_form_data()) {
    bool in_field = false;
    bool ok = reader(
        [&](const httplib::MultipartFormData& part) {
          in_field = part.filename.empty();
          if (in_field) form.emplace_back(part.name, std::string());
          return true;
        },
        [&](const char* data, size_t size) {
          if (in_field) form.back().second.append(data, size);
          return true;
        });
    repair_fields(form);
    return ok;
  }
  bool keep = is_urlencoded_form(req.get_header_value("Content-Type"));
  std::string body;
  bool ok = reader([&](const char* data, size_t size) {
    if (keep) body.append(data, size);
    return true;
  });
  if (ok && keep) form = decode_urlencoded(body);
  return ok;
}

void put_answer(Answer&& answer, httplib::Response& res) {
  res.status = answer.status;
  for (auto& [name, value] : answer.headers) res.set_header(name, value);
  if (answer.chunked) {
    auto body = std::make_shared<std::string>(std::move(answer.body));
    res.set_chunked_content_provider(
        answer.content_type, [body](size_t, httplib::DataSink& sink) {
          for (size_t offset = 0; offset < body->size(); offset += kChunkSize) {
            size_t size = std::min(kChunkSize, body->size() - offset);
            if (!sink.write(body->data() + offset, size)) return false;
          }
          sink.done();
          return true;
        });
  } else {
    res.body = std::move(answer.body);
    res.set_header("Content-Type", answer.content_type);
  }
}

void serve(const httplib::Request& req, httplib::Response& res,
           std::span<const Route> routes,
           const httplib::ContentReader* reader) {
  // The body is read before anything is answered, even for an answer that
  // ignores it: closing a socket with unread data resets the connection,
  // and the client may lose the answer with it.
  FormFields form;
  if (reader && !read_form_body(req, *reader, form)) {
    int status = res.status >= 400 ? res.status : 400;
    res = httplib::Response();
    answer_page(res, status, "The request body could not be read.");
    return;
  }
  std::optional<RouteMatch> match = admit(req, res, routes);
  if (!match) return;
  if (!reader) form = form_of_read_body(req);
  Call call{req.method, std::move(match->params), std::move(form)};
  try {
    put_answer(match->route->handler(call), res);
  } catch (...) {
    FailureReport report =
        describe_failure(std::current_exception(), match->route->handler_name,
                         request_line(req));
    std::string text = diagnostic_text(report);
    std::fwrite(text.data(), 1, text.size(), stderr);
    res = httplib::Response();
    res.status = 500;
    res.body = diagnostic_page(report);
    res.set_header("Content-Type", kHtml);
  }
}

std::string format_time(const char* format, bool utc) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (utc) {
    gmtime_r(&now, &parts);
  } else {
    localtime_r(&now, &parts);
  }
  char text[64];
  size_t size = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, size);
}

// Control bytes in a logged request line would forge or garble log lines.
std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void log_request(const httplib::Request& req, const httplib::Response& res) {
  std::string line = req.remote_addr.empty() ? "-" : req.remote_addr;
  line += " - - [" + format_time("%d/%b/%Y %H:%M:%S", false) + "] \"";
  line += printable(request_line(req));
  line += "\" " + std::to_string(res.status) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool is_port(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_local_host(std::string_view host) {
  if (host.empty()) return true;
  std::string name;
  if (host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) {
      return false;
    }
    in6_addr address;
    name = host.substr(1, close - 1);
    return inet_pton(AF_INET6, name.c_str(), &address) == 1;
  }
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    if (!is_port(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  name = host;
  in_addr address;
  if (inet_pton(AF_INET, name.c_str(), &address) == 1) return true;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name == "localhost" || name.ends_with(".localhost");
}

void configure_server(httplib::Server& server, std::span<const Route> routes) {
  server.new_task_queue = [] { return new ThreadPerRequest; };
  server.set_keep_alive_max_count(1);

  server.set_pre_routing_handler(
      [routes](const httplib::Request& req, httplib::Response& res) {
        // Compressing on loopback costs time and saves nothing, and the library
        // picks an encoder from Accept-Encoding alone; answers are always
        // whole, so Range is dropped as well.
        auto& headers = const_cast<httplib::Request&>(req).headers;
        headers.erase("Accept-Encoding");
        headers.erase("Range");
        const_cast<httplib::Request&>(req).ranges.clear();
        // Routing works from the raw target. The library's own decoded path is
        // only matched against its catch-all pattern, whose "." stops at a
        // decoded line break and whose regex engine recurses once per
        // character; a fixed path sidesteps both.
        const_cast<httplib::Request&>(req).path.assign(1, '/');
        // A request without Content-Length or chunked coding has an empty body,
        // but the library would wait for the peer to close instead.
        if (!req.has_header("Content-Length") &&
            !req.has_header("Transfer-Encoding")) {
          headers.emplace("Content-Length", "0");
        }
        // The library has no route list for these methods; they carry no body.
        if (req.method == "CONNECT" || req.method == "TRACE" ||
            req.method == "PRI") {
          admit(req, res, routes);
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });

  auto plain = [routes](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, routes, nullptr);
  };
  auto with_body = [routes](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
    serve(req, res, routes, &reader);
  };
  const char* any = ".*";
  server.Get(any, plain);
  server.Options(any, plain);
  server.Post(any, plain);
  server.Post(any, with_body);
  server.Put(any, plain);
  server.Put(any, with_body);
  server.Patch(any, plain);
  server.Patch(any, with_body);
  server.Delete(any, plain);
  server.Delete(any, with_body);

  // Errors the library answers by itself (a request it cannot read) get the
  // standard page too; answers that already have a body keep it.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        answer_page(res, res.status,
                    "The server could not handle this request.");
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.set_post_routing_handler(
      [](const httplib::Request&, httplib::Response& res) {
        res.headers.erase("Accept-Ranges");  // no ranges are served
        res.headers.erase("Date");
        res.headers.erase("Server");
        res.set_header("Date", format_time("%a, %d %b %Y %H:%M:%S GMT", true));
        res.set_header("Server", kServerName);
      });

  server.set_logger(log_request);
}

bool bind_listener(httplib::Server& server, const char* host, int port) {
  int listener = -1;
  // The library's default is SO_REUSEPORT, which would let a second console
  // share the port instead of failing to bind it. SO_REUSEADDR alone still
  // allows a restart while old connections linger in TIME_WAIT.
  server.set_socket_options([&listener](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listener = sock;
  });
  if (!server.bind_to_port(host, port)) return false;
  // The library listens with a backlog of 5: a burst of page loads would
  // overflow it and wait a second for the SYN to be sent again. Listening
  // again on the same socket raises the backlog.
  if (listener >= 0) listen(listener, SOMAXCONN);
  return true;
}

}  // namespace tessarin
