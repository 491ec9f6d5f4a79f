#pragma once
// The studio served from memory on a loopback port, for a browser window in app mode (the Windows
// program has no embedded web view it can build). Portable: no window, no system headers.
//
// Who may talk to it: only the window the program opened. That window's first load carries the
// run's key (`open_address`), which is spent on that load and exchanged for an HttpOnly,
// SameSite=Strict session cookie; every other request needs the cookie. Every request must name
// this server exactly in its Host header (a rebound DNS name gets nothing), a request that changes
// anything must come from the studio's own origin, and the socket listens on 127.0.0.1 only.
//
// Addresses under the origin:
//   /open?key=<key>           the first load: sets the cookie and sends the window on to /studio/
//   /studio/<path>            the studio's files, with the studio's content policy
//   /ipc/<command>            a command, POSTed as on Linux's ipc scheme; a call with a progress
//                             channel is answered as a stream of JSON lines (see loopback_server.cpp)
//   /asset/<encoded path>     a file on disk inside the asset scope, with byte ranges
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/call.h"
#include "core/web_paths.h"
#include "shell/embedded_files.h"

namespace vansig {

struct LoopbackSite {
  // The studio's file at a path such as "index.html" or "assets/x.js"; nullptr when there is none.
  std::function<const EmbeddedFile*(std::string_view)> find_file;
  // The Content-Security-Policy of the studio's documents, given this server's origin.
  std::function<std::string(std::string_view own_origin)> content_policy;
  // Runs one call (the dispatcher, or the shell's facilities); `reply` may run on any thread.
  std::function<void(Call, std::function<void(Answer)>)> run_call;
  // Files the page may load through /asset/ (must outlive the server).
  const AssetScope* scope = nullptr;
};

struct LoopbackLimits {
  std::size_t connections = 32;              // open at once; more are closed at once
  std::size_t header_bytes = 16 * 1024;
  std::size_t body_bytes = 256u << 20;       // a command's data (a whole picture, a stream piece)
  std::chrono::seconds idle{60};             // a connection that sends nothing for this long is closed
};

class LoopbackServer {
 public:
  explicit LoopbackServer(LoopbackSite site, LoopbackLimits limits = {});
  ~LoopbackServer();  // stops; a reply that comes later is dropped
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Listens on a free port of 127.0.0.1 and serves on a thread of its own; the failure says why.
  std::expected<void, std::string> start();
  void stop();

  unsigned short port() const;
  // "http://127.0.0.1:<port>".
  std::string origin() const;
  // The address the window opens first: it carries the run's key, good for one load.
  std::string open_address() const;
  // True when no request has been in hand or arrived for `span`: a save the page sent as its
  // window closed has been answered.
  bool quiet_for(std::chrono::milliseconds span) const;
  // The cookie's name (tests set it by hand).
  static constexpr std::string_view kCookieName = "vansig_session";

  struct Shared;  // the server's state, shared with its connections

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace vansig
