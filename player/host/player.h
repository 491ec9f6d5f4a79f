#pragma once
// The player's whole state behind its three commands: the show from a card or the service, the
// cards plugged in, the pairing and the overlays, and the threads that keep them current.
#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/args.h"
#include "core/call.h"
#include "core/command_table.h"
#include "drives/volumes.h"
#include "player/host/cloud_link.h"
#include "player/host/factory.h"
#include "player/host/good_time.h"
#include "player/host/played_hours.h"
#include "player/host/show_folder.h"
#include "player/host/show_store.h"
#include "player/host/tv_power.h"
#include "player/host/staff_lock.h"

namespace vansig::player {

// A picture of exactly what the window shows, as a JPEG that the service takes, and what it cost.
struct ScreenPicture {
  std::string jpeg;
  int width = 0, height = 0;
  double snapshot_ms = 0;  // from asking the window until its snapshot was in hand
  double encode_ms = 0;    // scaling and JPEG encoding (off the window's thread)
};
// Takes one picture; gives up when `stop` is asked for. Called on the picture thread only.
using PictureTaker = std::function<Result<ScreenPicture>(std::stop_token stop)>;

struct PlayerOptions {
  std::filesystem::path data;
  std::optional<std::filesystem::path> play;  // a card's root or show folder, taken as plugged in
  std::string service = "https://cloud.vantorsignage.com";
  std::string staff_code{kFactoryStaffCode};  // until a show brings its own pin
  std::string studio_url = "https://vantorsignage.com/download";
  std::filesystem::path cec_devices = "/dev";  // where the TV's CEC adapter is (cec0)
  // How often a picture of the screen goes to the service while a show plays.
  std::chrono::milliseconds picture_every = std::chrono::minutes(10);
  // For tests of a whole day in minutes: the player's clock starts at `start_ms` and runs `speed`
  // times as fast; the service's time corrects nothing.
  struct FakeClock {
    std::int64_t start_ms = 0;
    double speed = 1;
  };
  std::optional<FakeClock> fake_clock;
};

class Player {
 public:
  Player(PlayerOptions, std::shared_ptr<VolumeProvider> volumes);
  ~Player();

  // Starts the card watch, the service's rounds and its long wait on threads of their own: a long
  // copy from a card never holds up a round.
  void start();
  void stop();

  ordered_json state();
  Result<void> report(const json& args);
  Result<void> action(const std::string& what);

  // One look at the plugged cards (and --play); picks up a new show or a connect card. A card whose
  // show cannot be taken (too big, unreadable, a copy that failed) is tried once per plugging in.
  void look_at_cards();
  // What stands in the way of the plugged cards, for the screen; empty when nothing does.
  std::string card_note();
  // The staff code typed on the screen: "open", "wrong" or "locked".
  std::string check_staff_code(const std::string& typed);
  // One round with the service, when the screen is joined or joining.
  RoundResult service_round();

  // The staff menu's "Test the TV's power": the sentence to show. Takes some seconds.
  Result<std::string> test_tv() { return tv_.test(); }

  ShowStore& store() { return store_; }
  PlayedHours& played() { return played_; }
  CloudLink& link() { return link_; }

  // Set when the page asked to quit; the window closes.
  std::function<void()> on_quit;
  // Set by the window before start(); without it the screen sends no pictures.
  PictureTaker take_picture;

 private:
  void card_loop();
  void round_loop();
  void event_loop();
  void picture_loop(std::stop_token stop);
  // A picture is to be taken `after` from now (sooner when one is due already).
  void want_picture(std::chrono::steady_clock::duration after);
  // `asked`: the studio asked, or a new show started; otherwise only while a show is on screen.
  void take_and_send_picture(std::stop_token stop, bool asked);
  bool show_on_screen();  // a show plays and the screen is not dark
  Result<void> take_card(const ShowFolder& folder);
  std::string card_note_locked() const;
  void set_status(std::string s);
  // Wakes the watching thread for a round now.
  void round_soon();
  std::optional<std::filesystem::path> on_screen_dir();

  PlayerOptions options_;
  std::shared_ptr<VolumeProvider> volumes_;
  ShowStore store_;
  GoodTime good_time_;
  PlayedHours played_;
  CloudLink link_;
  TvPower tv_;
  StaffLock staff_lock_;

  std::mutex mutex_;
  std::string status_;
  std::set<std::string> plugged_versions_;                    // shows on the cards plugged in now
  std::map<std::string, std::string> taken_;                  // card root -> version taken (or tried)
  std::map<std::string, std::string> refused_;                // card root -> why its show was not taken
  std::map<std::string, std::string> unreadable_;             // card root -> why its show cannot be read
  std::map<std::string, std::filesystem::path> handed_out_;   // version -> folder the page was given
  std::optional<std::string> screen_version_;
  bool dark_ = false;
  bool night_ = false;  // dark for the night hours: the TV sleeps
  std::atomic<bool> want_round_{true};  // a round at once, not at the timed look
  bool clean_wanted_ = false;

  std::atomic<bool> running_{false};
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  std::thread cards_, rounds_, events_;

  std::mutex picture_mutex_;
  std::condition_variable_any picture_wake_;
  std::optional<std::chrono::steady_clock::time_point> picture_due_;  // asked for, or after a new show
  std::uint64_t picture_wishes_ = 0;  // counts want_picture(), so that a wait hears a new one
  std::jthread pictures_;
};

// player_state, player_report, player_action and player_tv_test over `player`.
void add_player_commands(CommandTable&, std::shared_ptr<Player> player);

}  // namespace vansig::player
