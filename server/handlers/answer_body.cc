#include "server/handlers/answer_body.h"

namespace tessarin {

std::string& room_to_append(std::string& first, BodyParts& more,
                            size_t piece_room) {
  std::string& last = more.empty() ? first : more.back();
  if (last.capacity() - last.size() >= piece_room) return last;
  std::string& part = more.emplace_back();
  part.reserve(kBodyPartSize);
  return part;
}

}  // namespace tessarin
