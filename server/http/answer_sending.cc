#include "server/http/answer_sending.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "server/http/body_pipe.h"
#include "server/http/connection.h"

namespace tessarin {
namespace {

// A produced body goes out in chunks of this size: large enough that the
// framing and the system calls per chunk cost nothing next to the bytes,
// small enough that the buffers stay in the cache.
constexpr size_t kChunkSize = 64 * 1024;

// Chunked transfer coding written around bytes that stay where they are: the
// size line and the line end are sent on their own, so the body is never
// copied to be framed. The library's chunked provider would copy each chunk
// twice (through its no-op compressor and into a framed string).
bool write_chunk(httplib::DataSink& sink, std::string_view bytes) {
  if (bytes.empty()) return true;  // an empty chunk would end the body
  char size_line[24];
  int size =
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", bytes.size());
  return sink.write(size_line, static_cast<size_t>(size)) &&
         sink.write(bytes.data(), bytes.size()) && sink.write("\r\n", 2);
}

bool write_last_chunk(httplib::DataSink& sink) {
  if (!sink.write("0\r\n\r\n", 5)) return false;
  sink.done();
  return true;
}

// Without a length the library sends the provider's bytes as they come and
// leaves the framing to us; the header says how they are framed.
void send_chunked(httplib::Response& res, const std::string& content_type,
                  httplib::ContentProviderWithoutLength provider) {
  res.set_header("Transfer-Encoding", "chunked");
  res.set_content_provider(content_type, std::move(provider));
}

}  // namespace

void put_answer(Answer&& answer, httplib::Response& res,
                LateFailureReport report_late) {
  std::shared_ptr<BodyPipe> pipe;
  if (answer.write_body) {
    // Started before the answer, so that what fails early still gets the
    // diagnostic page instead of a cut-off answer.
    pipe = std::make_shared<BodyPipe>(std::move(answer.write_body), kChunkSize,
                                      kBodyAhead);
    pipe->wait_until_ahead();
  }
  res.status = answer.status;
  for (auto& [name, value] : answer.headers) res.set_header(name, value);

  if (pipe) {
    // The pipe ends with the response: a writer still running then (its
    // client went away) is stopped and waited for.
    send_chunked(res, answer.content_type,
                 [pipe, report_late = std::move(report_late)](
                     size_t, httplib::DataSink& sink) {
                   std::string chunk;
                   try {
                     while (pipe->next(chunk)) {
                       if (!write_chunk(sink, chunk)) return false;
                     }
                   } catch (...) {
                     report_late(std::current_exception());
                     note_answer_failed();
                     return false;
                   }
                   return write_last_chunk(sink);
                 });
    return;
  }
  if (answer.chunked) {
    auto parts = std::make_shared<BodyParts>(std::move(answer.more_body));
    parts->insert(parts->begin(), std::move(answer.body));
    send_chunked(res, answer.content_type,
                 [parts](size_t, httplib::DataSink& sink) {
                   for (const std::string& part : *parts) {
                     if (!write_chunk(sink, part)) return false;
                   }
                   return write_last_chunk(sink);
                 });
    return;
  }
  if (answer.more_body.empty()) {
    // The library writes its response's body from where it is; moving the
    // string hands it the handler's buffer itself.
    res.body = std::move(answer.body);
    // A 304 carries no content, hence no content type.
    if (answer.status != 304) {
      res.set_header("Content-Type", answer.content_type);
    }
    return;
  }
  auto parts = std::make_shared<BodyParts>(std::move(answer.more_body));
  parts->insert(parts->begin(), std::move(answer.body));
  size_t length = 0;
  for (const std::string& part : *parts) length += part.size();
  if (length == 0) {  // a provider of no length would mean "until closed"
    res.set_header("Content-Type", answer.content_type);
    return;
  }
  // With a length the library hands each write straight to the socket and
  // asks again from the offset reached, should a call end early.
  res.set_content_provider(
      length, answer.content_type,
      [parts](size_t offset, size_t, httplib::DataSink& sink) {
        for (const std::string& part : *parts) {
          if (offset >= part.size()) {
            offset -= part.size();
            continue;
          }
          if (!sink.write(part.data() + offset, part.size() - offset)) {
            return false;
          }
          offset = 0;
        }
        return true;
      });
}

}  // namespace tessarin
