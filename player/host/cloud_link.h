#pragma once
// The screen's tie to the cloud service: joining (by pairing code or connect card), polling for
// the show, downloading what is missing, and reporting what plays.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/args.h"
#include "core/call.h"
#include "player/host/cloud_http.h"
#include "player/host/good_time.h"
#include "player/host/show_store.h"

namespace vansig::player {

struct ShowOffer;

// What the service takes as a screen's picture.
inline constexpr int kMostPictureSide = 640;
inline constexpr std::size_t kMostPictureBytes = 256 * 1024;

struct Overlay {
  std::optional<std::int64_t> identify_until;  // box clock, ms
  std::optional<std::string> message;
  std::int64_t message_until = 0;
};

struct RoundResult {
  bool reached = false;       // the service answered
  bool new_show = false;      // a show from the service is now the current one
  std::string status;         // a sentence when something stands in the way; empty otherwise
  int poll_after_seconds = 60;
  bool report_taken = false;  // the service stored the report, its played hours with it
};

// What the rest of the player tells the link about the screen for its report.
struct ScreenReport {
  std::string state;                  // "card", "off" or "playing"
  std::optional<std::string> playing; // the version on screen
  std::string tv;                     // the TV's power through CEC: "on", "off", "none", "failed" or ""
  json played = json::array();        // hours of what played, not yet acknowledged (PlayedHours)
};

class CloudLink {
 public:
  CloudLink(ShowStore& store, GoodTime& good_time, std::string default_service);

  // Joins the service at a connect card's address on the next round (unless already joined there).
  void join_by_card(const std::string& sync_url);
  // Registers for a pairing code on the next round when the screen has no secret yet.
  void want_pairing() { std::lock_guard l(mutex_); wants_code_ = true; }
  bool joined() const;  // holds a secret
  bool paired() const;
  std::optional<std::string> pairing_code() const;
  std::string screen_name() const;
  Overlay overlay() const;

  // One round: join if asked, poll, fetch and swap in a new show, report. Runs on one thread only.
  RoundResult round(const ScreenReport& report, const std::optional<std::filesystem::path>& on_screen);

  // The long wait: the service answers as soon as something changed for this screen (a message,
  // its name asked for, a new show or name, a disconnection) or after `wait_seconds`.
  struct Heard {
    bool answered = false;   // the next wait may start at once; otherwise after a few seconds
    bool look_now = false;   // the show, the name or the pairing changed, or the screen was
                             // disconnected: a round should run at once
    bool picture_asked = false;  // the studio asked for a fresh picture of what the screen shows
  };
  // Ends early, within about a second, once `keep_going` turns false.
  Heard wait_for_events(int wait_seconds, const std::atomic<bool>* keep_going = nullptr);

  // Sends a picture of what the screen shows (a JPEG of at most kMostPictureSide on each side and
  // kMostPictureBytes); the service keeps the newest. A picture sent too soon after the last may
  // go again after `retry_after_seconds`.
  struct PictureSent {
    bool ok = false;
    std::optional<int> retry_after_seconds;
    std::string why;  // when not ok
  };
  PictureSent send_picture(const std::string& jpeg);

  // For tests: a download stops after this many bytes, as a broken line would.
  std::optional<std::uint64_t> stop_downloads_after;

 private:
  // What the screen keeps across restarts. `paired` and `name` belong to the answer that `etag`
  // names: a 304 to it says they still hold.
  struct Saved {
    std::string service, secret, etag, applied;
    bool paired = false;
    std::string name;
  };
  void save_locked();
  Result<void> join(const std::string& url, bool by_card);
  Result<void> fetch_show(const ShowOffer& show, const std::optional<std::filesystem::path>& on_screen);
  Result<void> download(const ShowFile& f);
  void took_service_time(const HttpAnswer& a);
  bool send_report(const ScreenReport& report);
  std::string url(const std::string& path) const;

  ShowStore& store_;
  GoodTime& good_time_;
  std::string default_service_;
  mutable std::mutex mutex_;
  Saved saved_;
  std::optional<std::string> join_url_;
  bool wants_code_ = false;
  bool paired_ = false;
  std::optional<std::string> code_;
  std::string name_;
  Overlay overlay_;
  std::int64_t seq_ = 0;
  std::int64_t show_seq_ = -1;  // as the long wait last told it; -1 before its first answer
  std::int64_t picture_seq_ = -1;  // likewise
  // Polls still to make soon after the long wait told of a new show that no poll has brought yet:
  // behind a load balancer the poll may reach a process that has not heard of it.
  int polls_for_heard_change_ = 0;
};

// The service's base address ("https://host") of a join or show address, or nullopt.
std::optional<std::string> service_of(const std::string& sync_url);

}  // namespace vansig::player
