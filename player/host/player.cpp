#include "player/host/player.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "drives/card_show.h"
#include "player/host/show_folder.h"

namespace vansig::player {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr auto kCardLookEvery = 1500ms;
// A long wait that failed (no screen secret yet, the service away) is tried again this soon.
constexpr auto kEventsRetry = 2s;

}  // namespace

Player::Player(PlayerOptions options, std::shared_ptr<VolumeProvider> volumes)
    : options_(std::move(options)),
      volumes_(std::move(volumes)),
      store_(options_.data),
      good_time_(options_.data / "clock.json"),
      link_(store_, good_time_, options_.service),
      tv_(options_.cec_devices) {
  // A screen with nothing to play offers its pairing code at once.
  if (!store_.current()) link_.want_pairing();
  good_time_.tick(now_ms());
}

Player::~Player() { stop(); }

void Player::start() {
  if (running_.exchange(true)) return;
  cards_ = std::thread([this] { card_loop(); });
  events_ = std::thread([this] { event_loop(); });
}

void Player::stop() {
  if (!running_.exchange(false)) return;
  wake_.notify_all();
  if (cards_.joinable()) cards_.join();
  // The events thread may sit in a long poll; it ends with it.
  if (events_.joinable()) events_.detach();
}

void Player::set_status(std::string s) {
  std::lock_guard lock(mutex_);
  // The box's journal keeps what stood in the way.
  if (s != status_ && !s.empty() && !s.starts_with("Copying")) std::fprintf(stderr, "vansig-player: %s\n", s.c_str());
  status_ = std::move(s);
}

std::optional<fs::path> Player::on_screen_dir() {
  std::lock_guard lock(mutex_);
  if (!screen_version_) return std::nullopt;
  auto it = handed_out_.find(*screen_version_);
  if (it == handed_out_.end()) return std::nullopt;
  return it->second;
}

void Player::look_at_cards() {
  std::vector<fs::path> roots;
  if (options_.play) roots.push_back(*options_.play);
  if (volumes_)
    for (const auto& v : volumes_->volumes()) roots.push_back(v.root);

  std::set<std::string> plugged;
  std::map<std::string, std::string> still_taken;
  for (const auto& root : roots) {
    auto folder = find_show_folder(root);
    if (!folder) continue;
    if (auto url = connect_card_url(*folder)) {
      link_.join_by_card(*url);
      want_round_ = true;
      continue;
    }
    auto checked = check_show_folder(*folder);
    std::string key = root.string();
    std::string version = checked ? checked->version : std::string();
    {
      std::lock_guard lock(mutex_);
      // A card is taken once per time it is plugged in; the same show again costs nothing.
      if (auto t = taken_.find(key); t != taken_.end() && checked && t->second == version) {
        still_taken[key] = version;
        plugged.insert(version);
        continue;
      }
    }
    if (!checked) {
      set_status("The card's show cannot be played: " + checked.error());
      continue;
    }
    auto current = store_.current();
    if (!current || current->version != version || version.empty()) {
      auto installed = store_.install_copy(*checked, "card", [this](std::size_t done, std::size_t all) {
        set_status("Copying the show from the card: " + std::to_string(done) + " of " + std::to_string(all));
      });
      if (!installed) {
        // A pulled card ends here: the show that played goes on.
        set_status("");
        continue;
      }
    }
    set_status("");
    still_taken[key] = version;
    plugged.insert(version);
  }
  std::lock_guard lock(mutex_);
  taken_ = std::move(still_taken);
  plugged_versions_ = std::move(plugged);
}

RoundResult Player::service_round() {
  ScreenReport report;
  {
    std::lock_guard lock(mutex_);
    auto current = store_.current();
    bool card = current && plugged_versions_.contains(current->version);
    report.state = dark_ ? "off" : card ? "card" : "playing";
    report.playing = screen_version_;
  }
  report.tv = tv_.status();
  RoundResult r = link_.round(report, on_screen_dir());
  if (!r.status.empty() || r.reached) set_status(r.status);
  if (r.new_show) {
    std::fprintf(stderr, "vansig-player: playing the show %s from the service\n", store_.current()->version.c_str());
    store_.clean(on_screen_dir());
  }
  return r;
}

void Player::card_loop() {
  auto next_round = std::chrono::steady_clock::now();
  while (running_) {
    look_at_cards();
    good_time_.tick(now_ms());
    bool night;
    {
      std::lock_guard lock(mutex_);
      night = night_;
    }
    tv_.set_night(night);
    bool round_now, clean_now;
    {
      std::lock_guard lock(mutex_);
      clean_now = std::exchange(clean_wanted_, false);
      round_now = want_round_.exchange(false) || std::chrono::steady_clock::now() >= next_round;
    }
    if (clean_now) store_.clean(on_screen_dir());
    if (round_now) {
      RoundResult r = service_round();
      next_round = std::chrono::steady_clock::now() + std::chrono::seconds(r.poll_after_seconds);
    }
    std::unique_lock lock(wake_mutex_);
    wake_.wait_for(lock, kCardLookEvery, [this] { return !running_ || want_round_; });
  }
}

void Player::round_soon() {
  want_round_ = true;
  std::lock_guard lock(wake_mutex_);  // the watching thread is either before its wait or in it
  wake_.notify_all();
}

void Player::event_loop() {
  // The long wait tells of a new show, a new name or a disconnection within a second; the timed
  // round stays for when it cannot be kept open.
  while (running_) {
    CloudLink::Heard heard = link_.wait_for_events(25);
    if (heard.look_now) round_soon();
    if (!heard.answered) {
      std::unique_lock lock(wake_mutex_);
      wake_.wait_for(lock, kEventsRetry, [this] { return !running_; });
    }
  }
}

ordered_json Player::state() {
  auto current = store_.current();
  auto overlay = link_.overlay();
  std::lock_guard lock(mutex_);
  ordered_json show = nullptr;
  std::string source = "none";
  std::string staff = options_.staff_code;
  if (current) {
    ordered_json files = ordered_json::array();
    for (const auto& f : current->files) files.push_back(f.name);
    show = {{"dir", current->dir.string()}, {"version", current->version}, {"settings", current->settings},
            {"files", files}};
    handed_out_[current->version] = current->dir;
    source = plugged_versions_.contains(current->version) ? "card" : current->source == "card" ? "folder" : current->source;
    if (auto pin = current->settings.find("pin"); pin != current->settings.end() && pin->is_string() &&
                                                  !pin->get<std::string>().empty())
      staff = pin->get<std::string>();
  }
  ordered_json pairing = nullptr;
  if (auto code = link_.pairing_code(); code && !current)
    pairing = {{"code", *code}, {"studio_url", options_.studio_url}};
  // Paired and waiting for its first show: the screen says so, under the name the studio gave it.
  ordered_json connected = nullptr;
  if (!current && link_.paired()) connected = {{"name", link_.screen_name()}};
  ordered_json message = nullptr;
  if (overlay.message) message = {{"text", *overlay.message}, {"until", overlay.message_until}};
  auto good = good_time_.last_good();
  return {{"show", show},
          {"source", source},
          {"pairing", pairing},
          {"connected", connected},
          {"overlay", {{"identify_until", overlay.identify_until ? ordered_json(*overlay.identify_until) : ordered_json(nullptr)},
                       {"message", message},
                       {"identify_text", link_.screen_name().empty() ? ordered_json(nullptr) : ordered_json(link_.screen_name())}}},
          {"clock", {{"now", now_ms()}, {"last_good", good ? ordered_json(*good) : ordered_json(nullptr)}}},
          {"staff_code", staff},
          {"status", status_.empty() ? ordered_json(nullptr) : ordered_json(status_)}};
}

Result<void> Player::report(const json& args) {
  std::optional<std::string> version;
  if (auto v = args.find("version"); v != args.end() && v->is_string()) version = v->get<std::string>();
  auto flag = [&](const char* name) {
    auto v = args.find(name);
    return v != args.end() && v->is_boolean() && v->get<bool>();
  };
  bool dark = flag("dark");
  bool night = dark && flag("night");
  bool changed;
  {
    std::lock_guard lock(mutex_);
    changed = version != screen_version_ || dark != dark_ || night != night_;
    screen_version_ = version;
    dark_ = dark;
    night_ = night;
    // The service hears of it, and the show that left the screen may go (on the watching thread,
    // which alone changes the store).
    if (changed) clean_wanted_ = true;
  }
  if (changed) round_soon();
  return {};
}

Result<void> Player::action(const std::string& what) {
  if (what == "connect") {
    link_.want_pairing();
  } else if (what == "forget_show") {
    store_.forget();
    link_.want_pairing();
  } else if (what == "quit") {
    if (on_quit) on_quit();
    return {};
  } else {
    return failure("The player knows no action named " + what + ".");
  }
  round_soon();
  return {};
}

void add_player_commands(CommandTable& table, std::shared_ptr<Player> player) {
  table["player_state"] = {CommandKind::Direct, [player](Context&, Call&) -> Answer {
                             return answer_json(player->state());
                           }};
  table["player_report"] = {CommandKind::Direct, [player](Context&, Call& call) -> Answer {
                              if (auto r = player->report(call.args.value_or(json::object())); !r)
                                return failure(r.error());
                              return answer_json({{"ok", true}});
                            }};
  table["player_tv_test"] = {CommandKind::Task, [player](Context&, Call&) -> Answer {
                               auto said = player->test_tv();
                               if (!said) return failure(said.error());
                               return answer_json({{"text", *said}});
                             }};
  table["player_action"] = {CommandKind::Direct, [player](Context&, Call& call) -> Answer {
                              auto what = arg_string(call, "action");
                              if (!what) return failure(what.error());
                              if (auto r = player->action(*what); !r) return failure(r.error());
                              return answer_json({{"ok", true}});
                            }};
}

}  // namespace vansig::player
