// The server's task queue: a thread of its own for every request.
#ifndef TESSARIN_SERVER_HTTP_REQUEST_THREADS_H_
#define TESSARIN_SERVER_HTTP_REQUEST_THREADS_H_

#include "server/http/httplib_adapter.h"

namespace tessarin {

// A new task queue that runs every task at once on a thread of its own: an
// idle thread when one is waiting, else a new one, with no limit. Threads
// idle for 2 s end. Within 2 s after a task ends, whatever else runs, the
// memory the C library keeps in its heap for reuse is handed back to the
// system. Stopping the queue abandons the tasks still running.
httplib::TaskQueue* new_thread_per_request_queue();

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_REQUEST_THREADS_H_
