// What the console takes from cpp-httplib beyond its public interface, and
// why. Every file of server/http/ includes the library through this header,
// so that the list below is the whole of what an upgrade must re-check.
//
// The console needs answers the library does not give on its own: a log
// line with the client and the request line for requests it cannot read,
// 408 for a request that stalls, 405 or 404 for methods it does not know, a
// thread per request, whole answers for clients that read slowly. It gets
// them by overriding and using these members of httplib::Server:
//
//  - process_and_close_socket(sock)  (virtual, private in the library's
//    class but overridable): each connection is read through a stream of
//    our own (connection.cc), which notes the client and the request line
//    from the first byte, renames an unknown method to a stand-in the
//    library accepts, waits for slow readers and closes the socket after
//    one answer.
//  - process_request(stream, close, closed, nullptr)  (protected): the
//    library's request parsing, routing and answer writing, run on our
//    stream.
//  - svr_sock_  (protected): the listening socket, INVALID_SOCKET once the
//    server was stopped.
//  - read_timeout_sec_/_usec_, write_timeout_sec_/_usec_  (protected): the
//    time limits our stream applies.
//  - new_task_queue  (public member): a thread per request
//    (request_threads.cc).
//  - Response::body is written to the stream from where it is, and
//    set_content_provider hands each DataSink::write straight to the
//    stream: with a length after Content-Length, without one as the bytes
//    come, adding no framing, so that a "Transfer-Encoding: chunked" header
//    of ours with chunks framed by us goes out as set (answer_sending.cc).
//    Nothing of an answer's body is copied on the way.
//  - The pre-routing handler may change the request (const_cast): it drops
//    Accept-Encoding and Range and fixes the path the library matches, so
//    that routing works from the raw target (http_layer.cc).
//
// The library's internals change between versions without notice, hence
// the check below: a different version fails to compile until this list
// has been checked against it.
#ifndef TESSARIN_SERVER_HTTP_HTTPLIB_ADAPTER_H_
#define TESSARIN_SERVER_HTTP_HTTPLIB_ADAPTER_H_

#include <httplib.h>

#include <string_view>

namespace tessarin {

inline constexpr std::string_view kAdaptedHttplibVersion = "0.11.4";
static_assert(std::string_view(CPPHTTPLIB_VERSION) == kAdaptedHttplibVersion,
              "server/http/ was written against cpp-httplib 0.11.4: check "
              "what httplib_adapter.h lists against the new version first");

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_HTTPLIB_ADAPTER_H_
