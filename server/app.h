// The console's fixed settings: it reads no configuration at run time.
#ifndef TESSARIN_SERVER_APP_H_
#define TESSARIN_SERVER_APP_H_

#include <string>

namespace tessarin {

inline constexpr char APP_NAME[] = "Tessarin";
inline constexpr char HOST[] = "127.0.0.1";
inline constexpr int PORT = 35001;

// "http://127.0.0.1:35001" for `port` 35001: no path, no trailing slash.
inline std::string console_address(int port = PORT) {
  return std::string("http://") + HOST + ":" + std::to_string(port);
}

}  // namespace tessarin

#endif  // TESSARIN_SERVER_APP_H_
