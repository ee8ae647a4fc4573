// Opening the console in the user's browser.
#ifndef TESSARIN_SERVER_BROWSER_H_
#define TESSARIN_SERVER_BROWSER_H_

namespace tessarin {

// Starts `xdg-open <console address>` directly (no shell) in a session of its
// own, with its output discarded. Whether a browser opens is not checked and
// nothing is reported; the call does not wait for the opener.
void open_browser();

}  // namespace tessarin

#endif  // TESSARIN_SERVER_BROWSER_H_
