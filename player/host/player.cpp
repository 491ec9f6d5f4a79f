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

constexpr auto kCardLookEvery = 1500ms;
// A long wait that failed (no screen secret yet, the service away) is tried again this soon.
constexpr auto kEventsRetry = 2s;
// Pictures of what the screen shows: every options_.picture_every while it plays, once a new show has faded in,
// and at once when the studio asks. A picture the service held back (one every two seconds) goes
// again after its pause, within the 5 s the studio is promised.
constexpr auto kPictureAfterNewShow = 3s;
constexpr int kMostPictureRetrySeconds = 4;

// Every reader checks what it reads; should a fault slip through all the same, the screen goes on
// playing and the journal says what happened, rather than the player ending.
template <typename Work>
void guarded(const char* what, Work&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vansig-player: %s failed: %s\n", what, e.what());
  }
}

GoodTime fake_good_time(const fs::path& file, PlayerOptions::FakeClock fake) {
  const std::int64_t began = steady_ms();
  auto reading = [fake, began] {
    return fake.start_ms + static_cast<std::int64_t>(static_cast<double>(steady_ms() - began) * fake.speed);
  };
  return GoodTime(file, reading, reading, false);
}

}  // namespace

Player::Player(PlayerOptions options, std::shared_ptr<VolumeProvider> volumes)
    : options_(std::move(options)),
      volumes_(std::move(volumes)),
      store_(options_.data),
      good_time_(options_.fake_clock ? fake_good_time(options_.data / "clock.json", *options_.fake_clock)
                                     : GoodTime(options_.data / "clock.json")),
      played_(options_.data / "played.json"),
      link_(store_, good_time_, options_.service),
      tv_(options_.cec_devices),
      staff_lock_(options_.data / "staff.json") {
  // A screen with nothing to play offers its pairing code at once.
  if (!store_.current()) link_.want_pairing();
  good_time_.tick(good_time_.now());
}

// Without stop, destroying a thread that is still joinable would end the whole program.
Player::~Player() { stop(); }

void Player::start() {
  if (running_.exchange(true)) return;
  cards_ = std::thread([this] { card_loop(); });
  rounds_ = std::thread([this] { round_loop(); });
  events_ = std::thread([this] { event_loop(); });
  if (take_picture) pictures_ = std::jthread([this](std::stop_token stop) { picture_loop(stop); });
}

void Player::stop() {
  if (!running_.exchange(false)) return;
  played_.stopped(good_time_.now());
  wake_.notify_all();
  if (cards_.joinable()) cards_.join();
  if (rounds_.joinable()) rounds_.join();
  if (pictures_.joinable()) {
    pictures_.request_stop();
    pictures_.join();
  }
  // The events thread's long wait gives up within a second of running_ turning false.
  if (events_.joinable()) events_.join();
}

void Player::set_status(std::string s) {
  std::lock_guard lock(mutex_);
  // The box's journal keeps what stood in the way.
  if (s != status_ && !s.empty() && !s.starts_with("Copying")) std::fprintf(stderr, "vansig-player: %s\n", s.c_str());
  status_ = std::move(s);
}

// Gives the folder of the version the page last reported, or nothing when the page shows no show
// or names a version that state never handed out.
std::optional<fs::path> Player::on_screen_dir() {
  std::lock_guard lock(mutex_);
  if (!screen_version_) return std::nullopt;
  auto it = handed_out_.find(*screen_version_);
  if (it == handed_out_.end()) return std::nullopt;
  return it->second;
}

namespace {

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + 1'048'575) / 1'048'576); }

}  // namespace

Result<void> Player::take_card(const ShowFolder& folder) {
  // Room first: a show that cannot fit is never begun, so the card is not read over and over.
  std::uint64_t needs = kFreeSpaceReserve;
  std::vector<std::string> names = folder.files;
  names.push_back("settings.json");
  for (const auto& name : names) {
    std::error_code ec;
    auto size = fs::file_size(folder.dir / name, ec);
    if (!ec) needs += size;
  }
  auto room = store_.free_bytes();
  if (room && *room < needs) {
    store_.clean(on_screen_dir());
    room = store_.free_bytes();
  }
  if (room && *room < needs)
    return failure("The show on this card does not fit on this screen: it needs " + megabytes(needs) +
                   " MB and only " + std::to_string(*room / 1'048'576) +
                   " MB are free. Put a smaller show on the card, then plug it in again.");
  auto installed = store_.install_copy(folder, "card", [this](std::size_t done, std::size_t all) {
    set_status("Copying the show from the card: " + std::to_string(done) + " of " + std::to_string(all));
  });
  if (!installed)
    return failure("The show on this card could not be copied (" + installed.error() +
                   "). Take the card out and plug it in again to try once more.");
  return {};
}

void Player::look_at_cards() {
  std::vector<fs::path> roots;
  if (options_.play) roots.push_back(*options_.play);
  if (volumes_)
    for (const auto& v : volumes_->volumes()) roots.push_back(v.root);

  std::set<std::string> plugged;
  std::map<std::string, std::string> still_taken, still_refused, unreadable;
  for (const auto& root : roots) {
    auto folder = find_show_folder(root);
    if (!folder) continue;
    if (auto url = connect_card_url(*folder)) {
      link_.join_by_card(*url);
      want_round_ = true;
      wake_.notify_all();
      continue;
    }
    std::string key = root.string();
    {
      std::lock_guard lock(mutex_);
      // A card is tried once per time it is plugged in; the same show again costs nothing.
      if (auto r = refused_.find(key); r != refused_.end()) {
        still_refused.insert(*r);
        continue;
      }
    }
    auto checked = check_show_folder(*folder);
    std::string version = checked ? checked->version : std::string();
    {
      std::lock_guard lock(mutex_);
      if (auto t = taken_.find(key); t != taken_.end() && checked && t->second == version) {
        still_taken[key] = version;
        plugged.insert(version);
        continue;
      }
    }
    if (!checked) {
      // Looked at again next time: reading the manifest costs little, and a card may still be
      // settling in.
      unreadable[key] = "The card's show cannot be played: " + checked.error();
      continue;
    }
    auto current = store_.current();
    if (!current || current->version != version || version.empty()) {
      auto took = take_card(*checked);
      set_status("");
      if (!took) {
        // The show that played goes on; a card pulled mid-copy is forgotten with its root.
        still_refused[key] = took.error();
        continue;
      }
    }
    set_status("");
    still_taken[key] = version;
    plugged.insert(version);
  }
  std::lock_guard lock(mutex_);
  for (const auto& [key, why] : still_refused)
    if (!refused_.contains(key)) std::fprintf(stderr, "vansig-player: %s\n", why.c_str());
  for (const auto& [key, why] : unreadable)
    if (!unreadable_.contains(key)) std::fprintf(stderr, "vansig-player: %s\n", why.c_str());
  unreadable_ = std::move(unreadable);
  taken_ = std::move(still_taken);
  refused_ = std::move(still_refused);
  plugged_versions_ = std::move(plugged);
}

std::string Player::card_note() {
  std::lock_guard lock(mutex_);
  return card_note_locked();
}

std::string Player::card_note_locked() const {
  if (!refused_.empty()) return refused_.begin()->second;
  return unreadable_.empty() ? std::string() : unreadable_.begin()->second;
}

std::string Player::check_staff_code(const std::string& typed) {
  std::string code = options_.staff_code;
  if (auto current = store_.current()) {
    auto pin = current->settings.find("pin");
    if (pin != current->settings.end() && pin->is_string() && !pin->get<std::string>().empty())
      code = pin->get<std::string>();
  }
  return staff_lock_.check(typed, code, good_time_.now());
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
  report.played = played_.unsent(good_time_.now());
  RoundResult r = link_.round(report, on_screen_dir());
  if (r.report_taken) played_.acknowledged(report.played, good_time_.now());
  if (!r.status.empty() || r.reached) set_status(r.status);
  if (r.new_show) {
    std::fprintf(stderr, "vansig-player: playing the show %s from the service\n", store_.current()->version.c_str());
    store_.clean(on_screen_dir());
  }
  return r;
}

void Player::card_loop() {
  while (running_) {
    guarded("the card watch", [this] {
      look_at_cards();
      good_time_.tick(good_time_.now());
      played_.tick(good_time_.now());
      bool night;
      {
        std::lock_guard lock(mutex_);
        night = night_;
      }
      tv_.set_night(night);
    });
    std::unique_lock lock(wake_mutex_);
    wake_.wait_for(lock, kCardLookEvery, [this] { return !running_; });
  }
}

void Player::round_loop() {
  auto next_round = std::chrono::steady_clock::now();
  while (running_) {
    bool round_now, clean_now;
    {
      std::lock_guard lock(mutex_);
      clean_now = std::exchange(clean_wanted_, false);
      round_now = want_round_.exchange(false) || std::chrono::steady_clock::now() >= next_round;
    }
    guarded("the service's round", [&] {
      if (clean_now) store_.clean(on_screen_dir());
      if (round_now) {
        RoundResult r = service_round();
        next_round = std::chrono::steady_clock::now() + std::chrono::seconds(r.poll_after_seconds);
      }
    });
    std::unique_lock lock(wake_mutex_);
    wake_.wait_for(lock, kCardLookEvery, [this] {
      std::lock_guard state(mutex_);
      return !running_ || want_round_ || clean_wanted_;
    });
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
    CloudLink::Heard heard = link_.wait_for_events(25, &running_);
    if (heard.look_now) round_soon();
    if (heard.picture_asked) want_picture(0s);
    if (!heard.answered) {
      std::unique_lock lock(wake_mutex_);
      wake_.wait_for(lock, kEventsRetry, [this] { return !running_; });
    }
  }
}

void Player::want_picture(std::chrono::steady_clock::duration after) {
  auto at = std::chrono::steady_clock::now() + after;
  {
    std::lock_guard lock(picture_mutex_);
    if (!picture_due_ || at < *picture_due_) picture_due_ = at;
    ++picture_wishes_;
  }
  picture_wake_.notify_all();
}

void Player::picture_loop(std::stop_token stop) {
  auto next_timed = std::chrono::steady_clock::now() + options_.picture_every;
  while (!stop.stop_requested()) {
    bool asked = false;
    {
      std::unique_lock lock(picture_mutex_);
      auto now = std::chrono::steady_clock::now();
      auto due = picture_due_ ? std::min(*picture_due_, next_timed) : next_timed;
      if (now < due) {
        // Until it is due, a new wish comes or the player stops; then it looks again.
        const std::uint64_t wishes = picture_wishes_;
        picture_wake_.wait_until(lock, stop, due, [&] { return picture_wishes_ != wishes; });
        continue;
      }
      asked = picture_due_ && *picture_due_ <= now;
      if (asked) picture_due_.reset();
    }
    next_timed = std::chrono::steady_clock::now() + options_.picture_every;
    if (link_.paired()) guarded("a picture of the screen", [&] { take_and_send_picture(stop, asked); });
  }
}

bool Player::show_on_screen() {
  std::lock_guard lock(mutex_);
  return screen_version_.has_value() && !dark_;
}

void Player::take_and_send_picture(std::stop_token stop, bool asked) {
  for (int attempt = 0; attempt < 2 && !stop.stop_requested(); ++attempt) {
    // The timed picture is of a show playing (also after a pause: the screen may have gone dark
    // meanwhile); the studio's wish is met whatever the screen shows.
    if (!asked && !show_on_screen()) return;
    auto picture = take_picture(stop);
    if (!picture) {
      std::fprintf(stderr, "vansig-player: no picture of the screen: %s\n", picture.error().c_str());
      return;
    }
    CloudLink::PictureSent sent = link_.send_picture(picture->jpeg);
    if (sent.ok) {
      std::fprintf(stderr, "vansig-player: sent a picture of the screen (%dx%d, %zu KB; snapshot %.0f ms, encoding %.0f ms)\n",
                   picture->width, picture->height, (picture->jpeg.size() + 1023) / 1024, picture->snapshot_ms,
                   picture->encode_ms);
      return;
    }
    if (!sent.retry_after_seconds || attempt > 0) {
      std::fprintf(stderr, "vansig-player: the picture of the screen was not taken: %s\n", sent.why.c_str());
      return;
    }
    // Held back for its pace: taken again after the pause, so that it shows the screen as it is then.
    std::mutex m;
    std::condition_variable_any pause;
    std::unique_lock lock(m);
    pause.wait_for(lock, stop, std::chrono::seconds(std::min(*sent.retry_after_seconds, kMostPictureRetrySeconds)),
                   [] { return false; });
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
          {"clock", {{"now", good_time_.now()},
                     {"last_good", good ? ordered_json(*good) : ordered_json(nullptr)},
                     {"rate", options_.fake_clock ? options_.fake_clock->speed : 1.0}}},
          {"staff_code", staff},
          {"status", status_.empty() ? ordered_json(nullptr) : ordered_json(status_)},
          {"card_note", card_note_locked().empty() ? ordered_json(nullptr) : ordered_json(card_note_locked())}};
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
  std::optional<std::string> slide;
  if (auto v = args.find("slide"); v != args.end() && v->is_string() && !dark && version) slide = v->get<std::string>();
  // The page alone knows what is on screen: from now on its time counts for that slide, or as dark.
  played_.showing(good_time_.now(), slide);
  bool changed, changed_show;
  {
    std::lock_guard lock(mutex_);
    changed_show = version != screen_version_;
    changed = changed_show || dark != dark_ || night != night_;
    screen_version_ = version;
    dark_ = dark;
    night_ = night;
    // The service hears of it, and the show that left the screen may go (on the watching thread,
    // which alone changes the store).
    if (changed) clean_wanted_ = true;
  }
  if (changed) round_soon();
  // A new show on screen: its picture once its first slide has faded in.
  if (version && changed_show) want_picture(kPictureAfterNewShow);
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
  table["player_staff_code"] = {CommandKind::Direct, [player](Context&, Call& call) -> Answer {
                                  auto typed = arg_string(call, "code");
                                  if (!typed) return failure(typed.error());
                                  return answer_json({{"verdict", player->check_staff_code(*typed)}});
                                }};
  table["player_action"] = {CommandKind::Direct, [player](Context&, Call& call) -> Answer {
                              auto what = arg_string(call, "action");
                              if (!what) return failure(what.error());
                              if (auto r = player->action(*what); !r) return failure(r.error());
                              return answer_json({{"ok", true}});
                            }};
}

}  // namespace vansig::player
