#pragma once
// Calls arriving on ipc://localhost/<command>. Bodies are read off the main thread, but calls
// reach the dispatcher on the main thread in the order they arrived.
#include <deque>
#include <memory>

#include <webkit2/webkit2.h>

namespace vansig {

struct Shell;
struct PendingCall;

class IpcQueue {
 public:
  explicit IpcQueue(Shell& shell) : shell_(shell) {}
  void accept(WebKitURISchemeRequest* req);

 private:
  void pump();
  void run(PendingCall& call);

  Shell& shell_;
  std::deque<std::shared_ptr<PendingCall>> queue_;  // main thread only
};

}  // namespace vansig
