// A failure that knows what it is and which operation raised it, so that the
// diagnostic page can say where a request went wrong.
#ifndef TESSARIN_BASE_FAILURE_H_
#define TESSARIN_BASE_FAILURE_H_

#include <stdexcept>
#include <string>
#include <utility>

namespace tessarin {

class Failure : public std::runtime_error {
 public:
  // `kind` names the failure ("DirectoryError (SQL logic error)"),
  // `operation` the step that failed ("prepare statement"), `message` the
  // detail as the failing component gave it.
  Failure(std::string kind, std::string operation, const std::string& message)
      : std::runtime_error(message),
        kind_(std::move(kind)),
        operation_(std::move(operation)) {}

  const std::string& kind() const { return kind_; }
  const std::string& operation() const { return operation_; }

 private:
  std::string kind_;
  std::string operation_;
};

}  // namespace tessarin

#endif  // TESSARIN_BASE_FAILURE_H_
