// How a handler builds a large answer body so that it reaches the client
// from the memory it was written into: in parts that never move once
// written, or produced piece by piece while it is being sent.
#ifndef TESSARIN_SERVER_HANDLERS_ANSWER_BODY_H_
#define TESSARIN_SERVER_HANDLERS_ANSWER_BODY_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/body_sink.h"

namespace tessarin {

// A body of several strings, sent one after the other under one
// Content-Length. Appending to one string of unknown final size would copy
// everything written so far each time it outgrows its buffer, into memory
// the system has to map afresh; parts of a fixed size come from the heap's
// reused memory and are never copied.
using BodyParts = std::vector<std::string>;

// The bytes each new part has room for.
inline constexpr size_t kBodyPartSize = 1024 * 1024;

// The string to append the next piece (such as one table row) to: the last
// of `first` and `more`, or a new part of kBodyPartSize bytes added to
// `more` when the last has less than `piece_room` bytes to spare. A piece
// larger than that room still fits: that one part then grows.
std::string& room_to_append(std::string& first, BodyParts& more,
                            size_t piece_room = 4096);

// Produces a whole body into `sink`; throws what the production throws. It
// runs on a thread of its own after the handler has returned, so it must
// depend on nothing but what it captured.
using BodyWriter = std::function<void(BodySink& sink)>;

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_ANSWER_BODY_H_
