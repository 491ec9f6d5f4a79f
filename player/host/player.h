#pragma once
// The player's whole state behind its three commands: the show from a card or the service, the
// cards plugged in, the pairing and the overlays, and the threads that keep them current.
#include <atomic>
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
#include "player/host/show_store.h"
#include "player/host/tv_power.h"

namespace vansig::player {

struct PlayerOptions {
  std::filesystem::path data;
  std::optional<std::filesystem::path> play;  // a card's root or show folder, taken as plugged in
  std::string service = "https://cloud.vantorsignage.com";
  std::string staff_code{kFactoryStaffCode};  // until a show brings its own pin
  std::string studio_url = "https://vantorsignage.com/download";
  std::filesystem::path cec_devices = "/dev";  // where the TV's CEC adapter is (cec0)
};

class Player {
 public:
  Player(PlayerOptions, std::shared_ptr<VolumeProvider> volumes);
  ~Player();

  // Starts the card watch and the service's rounds on threads of their own.
  void start();
  void stop();

  ordered_json state();
  Result<void> report(const json& args);
  Result<void> action(const std::string& what);

  // One look at the plugged cards (and --play); picks up a new show or a connect card.
  void look_at_cards();
  // One round with the service, when the screen is joined or joining.
  RoundResult service_round();

  // The staff menu's "Test the TV's power": the sentence to show. Takes some seconds.
  Result<std::string> test_tv() { return tv_.test(); }

  ShowStore& store() { return store_; }
  CloudLink& link() { return link_; }

  // Set when the page asked to quit; the window closes.
  std::function<void()> on_quit;

 private:
  void card_loop();
  void event_loop();
  void set_status(std::string s);
  // Wakes the watching thread for a round now.
  void round_soon();
  std::optional<std::filesystem::path> on_screen_dir();

  PlayerOptions options_;
  std::shared_ptr<VolumeProvider> volumes_;
  ShowStore store_;
  GoodTime good_time_;
  CloudLink link_;
  TvPower tv_;

  std::mutex mutex_;
  std::string status_;
  std::set<std::string> plugged_versions_;                    // shows on the cards plugged in now
  std::map<std::string, std::string> taken_;                  // card root -> version taken (or tried)
  std::map<std::string, std::filesystem::path> handed_out_;   // version -> folder the page was given
  std::optional<std::string> screen_version_;
  bool dark_ = false;
  bool night_ = false;  // dark for the night hours: the TV sleeps
  std::atomic<bool> want_round_{true};  // a round at once, not at the timed look
  bool clean_wanted_ = false;

  std::atomic<bool> running_{false};
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  std::thread cards_, events_;
};

// player_state, player_report, player_action and player_tv_test over `player`.
void add_player_commands(CommandTable&, std::shared_ptr<Player> player);

}  // namespace vansig::player
