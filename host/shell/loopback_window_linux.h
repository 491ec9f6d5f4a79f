#pragma once
namespace vansig {

struct Shell;

// Serves the studio on the loopback address and opens it in a browser window in app mode; the
// program ends once that window's browser has ended. False, with the reason on stderr, when the
// server or the browser cannot be started.
bool open_loopback_window(Shell&);

}  // namespace vansig
