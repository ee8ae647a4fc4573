#include "server/http/standard_pages.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "base/failure.h"
#include "base/text.h"

namespace tessarin {
namespace {

std::string type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

void append_page_head(std::string& page, int status) {
  page += "<!doctype html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\">";
  page += "<title>";
  page += std::to_string(status);
  page += ' ';
  page += reason_phrase(status);
  page += "</title></head>\n<body>\n<h1>";
  page += reason_phrase(status);
  page += "</h1>\n";
}

}  // namespace

std::string_view reason_phrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    default:
      return "Error";
  }
}

std::string standard_page(int status, std::string_view detail) {
  std::string page;
  append_page_head(page, status);
  page += "<p>";
  append_html_escaped(page, detail);
  page += "</p>\n</body>\n</html>\n";
  return page;
}

FailureReport describe_failure(const std::exception_ptr& failure,
                               std::string_view handler,
                               std::string_view request_line) {
  FailureReport report;
  report.handler = handler;
  report.request_line = request_line;
  report.operation = "running the handler";
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& e) {
    report.kind = e.kind();
    report.operation = e.operation();
    report.message = e.what();
  } catch (const std::exception& e) {
    report.kind = type_name(typeid(e));
    report.message = e.what();
  } catch (...) {
    report.kind = "unknown failure";
    report.message = "a failure that carries no message";
  }
  return report;
}

std::string diagnostic_page(const FailureReport& report) {
  std::string page;
  append_page_head(page, 500);
  page += "<p>The request <code>";
  append_html_escaped(page, report.request_line);
  page += "</code> failed.</p>\n<dl>\n<dt>Failure</dt><dd>";
  append_html_escaped(page, report.kind);
  page += "</dd>\n<dt>Message</dt><dd>";
  append_html_escaped(page, report.message);
  page += "</dd>\n<dt>Handler</dt><dd>";
  append_html_escaped(page, report.handler);
  page += "</dd>\n<dt>Operation</dt><dd>";
  append_html_escaped(page, report.operation);
  page += "</dd>\n</dl>\n</body>\n</html>\n";
  return page;
}

std::string diagnostic_text(const FailureReport& report) {
  std::string text = "Failed request: " + report.request_line + "\n";
  text += "  " + report.kind + ": " + report.message + "\n";
  text += "  in handler " + report.handler + ", during " + report.operation;
  text += "\n";
  return text;
}

}  // namespace tessarin
