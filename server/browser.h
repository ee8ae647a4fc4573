// Opening the console in the user's browser.
#ifndef TESSARIN_SERVER_BROWSER_H_
#define TESSARIN_SERVER_BROWSER_H_

#include <string>

namespace tessarin {

// Starts `xdg-open <address>` directly (no shell) in a session of its own,
// with its output discarded. Whether a browser opens is not checked and
// nothing is reported; the call does not wait for the opener.
void open_browser(const std::string& address);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_BROWSER_H_
