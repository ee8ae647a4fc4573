// The request log: one line on standard error for every answer.
#ifndef TESSARIN_SERVER_HTTP_REQUEST_LOG_H_
#define TESSARIN_SERVER_HTTP_REQUEST_LOG_H_

#include <cstdio>
#include <string>

#include "server/http/httplib_adapter.h"

namespace tessarin {

// The request line as the library parsed it: method, target and version.
std::string request_line(const httplib::Request& req);

// The library's logger. Makes the line for one answer: the client's
// address, the local time, the request line as received (control bytes
// written as \xNN) and the status. Facts of the thread's connection stand
// in for what the library had not read when it answered; "-" marks an
// unknown address. The line is held until write_held_log_line.
void log_request(const httplib::Request& req, const httplib::Response& res);

// Writes the line held for this thread's answer, if any, to `log`, with
// `note` after the status unless it is empty; nothing is held after.
void write_held_log_line(std::FILE* log, const std::string& note);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_REQUEST_LOG_H_
