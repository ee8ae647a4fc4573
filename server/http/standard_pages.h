// The pages the server answers by itself: the standard page of an error
// status and the diagnostic page of a failed handler.
#ifndef TESSARIN_SERVER_HTTP_STANDARD_PAGES_H_
#define TESSARIN_SERVER_HTTP_STANDARD_PAGES_H_

#include <exception>
#include <string>
#include <string_view>

namespace tessarin {

// A small HTML page naming `status` and its reason phrase, with `detail`
// (HTML-escaped) as its explanation.
std::string standard_page(int status, std::string_view detail);

// The reason phrase of `status` ("Not Found"), or "Error" for an unknown one.
std::string_view reason_phrase(int status);

// What is known of a failure that escaped a handler.
struct FailureReport {
  std::string kind;       // "DirectoryError (SQL logic error)"
  std::string message;    // the failure's own message
  std::string handler;    // "home"
  std::string operation;  // "prepare statement"
  std::string request_line;
};

// Fills a report from the exception `failure` (a Failure gives its kind and
// operation; any other exception its type name).
FailureReport describe_failure(const std::exception_ptr& failure,
                               std::string_view handler,
                               std::string_view request_line);

// The status-500 diagnostic page of `report`, every inserted text escaped.
std::string diagnostic_page(const FailureReport& report);

// The same report as lines of plain text for standard error.
std::string diagnostic_text(const FailureReport& report);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_STANDARD_PAGES_H_
