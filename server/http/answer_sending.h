// How a handler's answer becomes the library's response without copying
// its body: the body goes out from the memory the handler wrote it into.
#ifndef TESSARIN_SERVER_HTTP_ANSWER_SENDING_H_
#define TESSARIN_SERVER_HTTP_ANSWER_SENDING_H_

#include <exception>
#include <functional>

#include "server/handlers/handler.h"
#include "server/http/httplib_adapter.h"

namespace tessarin {

// Told of a failure of a body writer after the answer has started to go
// out, when no diagnostic page can take its place any more.
using LateFailureReport = std::function<void(std::exception_ptr failure)>;

// Makes `res` send `answer`: status, headers, and the body taken over as it
// is (Content-Length unless chunked, chunked transfer coding for a
// produced one). Starts a body writer and waits until it is kBodyAhead
// bytes ahead; throws what it threw by then, leaving `res` to be replaced.
// A later failure of the writer goes to `report_late` and cuts the answer
// off.
void put_answer(Answer&& answer, httplib::Response& res,
                LateFailureReport report_late);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_ANSWER_SENDING_H_
