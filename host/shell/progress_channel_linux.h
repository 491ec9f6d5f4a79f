#pragma once
// A call's progress channel: messages posted from any thread reach the page's handler in order,
// and the call's own answer waits until every message has been delivered.
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "core/call.h"

namespace vansig {

class ProgressChannel : public std::enable_shared_from_this<ProgressChannel> {
 public:
  ProgressChannel(WebKitWebView* view, std::string id) : view_(view), id_(std::move(id)) {}

  // Safe to call from any thread.
  void post(const ordered_json& message);
  // Main thread: runs `answer` once every posted message has reached the page.
  void after_delivered(std::function<void()> answer);

  ProgressSink sink() {
    return [self = shared_from_this()](const ordered_json& m) { self->post(m); };
  }

 private:
  void deliver(std::string script);  // main thread

  WebKitWebView* view_;
  std::string id_;
  int in_flight_ = 0;               // main thread only
  std::function<void()> answer_;    // main thread only
};

}  // namespace vansig
