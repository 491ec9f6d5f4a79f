#pragma once
// A notice of the desktop's own (the freedesktop Notifications service on the session bus), seen
// while the window is behind another. It answers whether the desktop took it: a computer without a
// notice service answers a failure that the studio passes over.
#include <functional>
#include <string>

#include "core/call.h"

namespace vansig {

inline constexpr std::size_t kMostNoticeTitleBytes = 200;
inline constexpr std::size_t kMostNoticeTextBytes = 1000;

// Sends the notice; `reply` runs on the main loop with {"id": N} or one failure sentence. Without a
// session bus, or a service that answers within 5 seconds, it fails.
void send_desktop_notice(const std::string& title, const std::string& text, std::function<void(Answer)> reply);

}  // namespace vansig
