#include "player/host/cloud_link.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

#include "core/version.h"
#include "player/host/cloud_http.h"
#include "player/host/service_answers.h"
#include "common/sha256.h"
#include "common/file.h"

namespace vansig::player {

namespace fs = std::filesystem;

namespace {

constexpr int kPollsForHeardChange = 3;
constexpr int kPollAgainForHeardChangeSeconds = 2;

std::string message_of(const HttpAnswer& a) {
  // With these arguments a broken body gives a discarded value instead of an exception; it is not
  // an object, so the status text below is used.
  json j = json::parse(a.body, nullptr, false);
  if (j.is_object() && j.contains("message") && j["message"].is_string()) return j["message"].get<std::string>();
  return "the service answered " + std::to_string(a.status);
}

// Shown on the waiting screen, so it promises nothing about a show.
constexpr const char* kCannotReach = "This screen cannot reach the internet right now. It tries again by itself.";

}  // namespace

std::optional<std::string> service_of(const std::string& sync_url) {
  if (!is_allowed_service_url(sync_url)) return std::nullopt;
  auto at = sync_url.find("/api/v1/");
  if (at == std::string::npos) return std::nullopt;
  // Keeps all that stands before /api/v1/, including a path prefix if the service lives under one.
  return sync_url.substr(0, at);
}

CloudLink::CloudLink(ShowStore& store, GoodTime& good_time, std::string default_service)
    : store_(store), good_time_(good_time), default_service_(std::move(default_service)) {
  if (auto text = read_whole_file(store_.data() / "screen.json")) {
    SavedLink link = read_saved_link(*text);
    saved_ = Saved{link.service, link.secret, link.etag, link.applied};
    saved_.name = link.name;
    if (link.paired) {
      saved_.paired = *link.paired;
    } else {
      // Written before the pairing was kept: the next poll must bring the whole answer again.
      saved_.etag.clear();
    }
  }
  if (saved_.service.empty()) saved_.service = default_service_;
  // A restarted screen is what its last answer said, until the service says otherwise.
  paired_ = !saved_.secret.empty() && saved_.paired;
  name_ = paired_ ? saved_.name : std::string();
}

void CloudLink::save_locked() {
  // The screen's secret stays readable by the player's own user only.
  fs::path file = store_.data() / "screen.json", tmp = file;
  tmp += ".tmp";
  json j{{"service", saved_.service}, {"secret", saved_.secret}, {"etag", saved_.etag},
         {"applied", saved_.applied}, {"paired", saved_.paired}, {"name", saved_.name}};
  if (write_file_synced(tmp, j.dump()) && ::chmod(tmp.c_str(), 0600) == 0) (void)replace_file(tmp, file);
}

// Only notes the address; the next round() sends it. A card for another service is accepted even
// when a secret exists, and a successful join then replaces that secret.
void CloudLink::join_by_card(const std::string& sync_url) {
  std::lock_guard lock(mutex_);
  auto service = service_of(sync_url);
  if (!service) return;
  // A screen that already joined keeps its secret; the card's one-time address is spent anyway.
  if (!saved_.secret.empty() && saved_.service == *service) return;
  join_url_ = sync_url;
}

bool CloudLink::joined() const {
  std::lock_guard lock(mutex_);
  return !saved_.secret.empty();
}
bool CloudLink::paired() const {
  std::lock_guard lock(mutex_);
  return paired_;
}
std::optional<std::string> CloudLink::pairing_code() const {
  std::lock_guard lock(mutex_);
  return paired_ ? std::nullopt : code_;
}
std::string CloudLink::screen_name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
Overlay CloudLink::overlay() const {
  std::lock_guard lock(mutex_);
  return overlay_;
}

std::string CloudLink::url(const std::string& path) const { return saved_.service + path; }

void CloudLink::took_service_time(const HttpAnswer& a) {
  if (auto date = parse_http_date(a.header("date"))) good_time_.from_service(*date);
}

Result<void> CloudLink::join(const std::string& address, bool by_card) {
  json body{{"player", std::string(program_version())}};
  auto a = http_send({.method = "POST", .url = address, .json_body = body.dump()});
  if (!a) return failure(kCannotReach);
  took_service_time(*a);
  auto j = read_join_answer(a->body);
  std::lock_guard lock(mutex_);
  if (by_card) join_url_.reset();
  if (a->status == 410) return failure("This connect card was used already. Make a new one in the studio.");
  if (a->status != 201) return failure("The screen could not join: " + message_of(*a));
  if (!j) return failure(j.error());
  if (by_card) saved_.service = *service_of(address);
  saved_.secret = j->secret;
  saved_.etag.clear();
  if (j->code) code_ = j->code;
  paired_ = saved_.paired = by_card;
  name_ = saved_.name = "";
  // Another screen in the service's eyes: its long wait starts from the beginning.
  seq_ = 0;
  show_seq_ = -1;
  save_locked();
  return {};
}

Result<void> CloudLink::download(const ShowFile& f) {
  fs::path part = store_.part_path(f.sha256);
  std::string address, secret;
  {
    std::lock_guard lock(mutex_);
    address = url("/api/v1/player/media/" + f.sha256);
    secret = saved_.secret;
  }
  std::error_code ec;
  std::uint64_t have = fs::exists(part, ec) ? fs::file_size(part, ec) : 0;
  if (ec || have > f.size) {
    fs::remove(part, ec);
    have = 0;
  }
  constexpr const char* kDamaged = "A file of the new show arrived damaged. The screen gets it again.";
  if (have < f.size || f.size == 0) {
    auto got = http_download(address, secret, part, f.size, stop_downloads_after);
    if (!got && got.error().too_long) {
      fs::remove(part, ec);
      return failure(kDamaged);
    }
    if (!got) return failure("Getting the new show was interrupted; it goes on where it stopped.");
  }
  // Only a file whose every byte matches goes into the store.
  auto digest = file_digest(part);
  if (!digest || digest->sha256 != f.sha256 || digest->size != f.size) {
    fs::remove(part, ec);
    return failure(kDamaged);
  }
  if (auto r = store_.take_blob(part, f.sha256); !r) return failure(r.error());
  return {};
}

Result<void> CloudLink::fetch_show(const ShowOffer& show, const std::optional<fs::path>& on_screen) {
  const auto& files = show.files;
  // Every file the new show names stays when room is made, also those already here.
  std::set<std::string> needed, counted;
  for (const auto& f : files) needed.insert(f.sha256);
  store_.pin(needed);
  struct Unpin {
    ShowStore& store;
    ~Unpin() { store.pin({}); }
  } unpin{store_};
  std::uint64_t to_fetch = 0;
  for (const auto& f : files) {
    if (store_.has_blob(f.sha256, f.size) || !counted.insert(f.sha256).second) continue;
    std::error_code ec;
    std::uint64_t have = fs::exists(store_.part_path(f.sha256), ec) ? fs::file_size(store_.part_path(f.sha256), ec) : 0;
    to_fetch += f.size > have ? f.size - have : 0;
  }
  // Room first: old shows nobody watches make way, and a show that still does not fit is not begun.
  auto room = store_.free_bytes();
  if (room && *room < to_fetch + kFreeSpaceReserve) {
    store_.clean(on_screen, needed);
    room = store_.free_bytes();
  }
  if (room && *room < to_fetch + kFreeSpaceReserve) {
    auto mb = [](std::uint64_t b) { return std::to_string(b / 1'048'576 + 1); };
    return failure("There is not enough room on this screen for the new show: it needs " +
                   mb(to_fetch + kFreeSpaceReserve) + " MB and " + std::to_string(*room / 1'048'576) +
                   " MB are free.");
  }
  for (const auto& f : files)
    if (!store_.has_blob(f.sha256, f.size))
      if (auto r = download(f); !r) return r;
  auto installed = store_.install_blobs(show.version, show.settings, files, "cloud");
  if (!installed) return failure(installed.error());
  return {};
}

bool CloudLink::send_report(const ScreenReport& report) {
  std::string address, secret;
  {
    std::lock_guard lock(mutex_);
    address = url("/api/v1/player/report");
    secret = saved_.secret;
  }
  json body{{"state", report.state}, {"playing", report.playing ? json(*report.playing) : json(nullptr)},
            {"clock", good_time_.box_now()}};
  if (!report.tv.empty()) body["tv"] = report.tv;
  if (!report.played.empty()) body["played"] = report.played;
  auto a = http_send({.method = "POST", .url = address, .bearer = secret, .json_body = body.dump()});
  if (!a || a->status != 200) return false;
  took_service_time(*a);
  // The service says how far the box clock is off: its time is the good one.
  if (auto offset = read_clock_offset_ms(a->body)) good_time_.from_service(good_time_.box_now() - *offset);
  return true;
}

RoundResult CloudLink::round(const ScreenReport& report, const std::optional<fs::path>& on_screen) {
  RoundResult result;
  std::optional<std::string> join_url;
  bool register_now = false;
  {
    std::lock_guard lock(mutex_);
    join_url = join_url_;
    register_now = saved_.secret.empty() && wants_code_;
  }
  if (join_url) {
    if (auto r = join(*join_url, true); !r) {
      result.status = r.error();
      result.poll_after_seconds = 10;
      if (!joined()) return result;
    }
  } else if (register_now) {
    if (auto r = join(url("/api/v1/player/register"), false); !r) {
      result.status = r.error();
      result.poll_after_seconds = 30;
      return result;
    }
  }
  if (!joined()) return result;

  std::string address, secret, etag;
  {
    std::lock_guard lock(mutex_);
    address = url("/api/v1/player/show");
    secret = saved_.secret;
    etag = saved_.etag;
  }
  HttpCall poll{.url = address, .bearer = secret};
  if (!etag.empty()) poll.headers["If-None-Match"] = etag;
  auto a = http_send(poll);
  if (!a) {
    result.status = kCannotReach;
    result.poll_after_seconds = 30;
    return result;
  }
  result.reached = true;
  took_service_time(*a);
  if (auto after = read_poll_after(a->header("x-poll-after"))) result.poll_after_seconds = *after;
  const std::string etag_before = etag;
  if (a->status == 401) {
    // Disconnected in the studio: the secret is gone for good; the screen starts over.
    std::lock_guard lock(mutex_);
    saved_ = Saved{.service = saved_.service};
    paired_ = false;
    name_.clear();
    seq_ = 0;
    show_seq_ = -1;
    picture_seq_ = -1;
    code_.reset();
    wants_code_ = !store_.current().has_value();
    save_locked();
    result.poll_after_seconds = 1;
    return result;
  }
  if (a->status == 200) {
    // A refused answer changes nothing: the show on screen stays, the next poll asks again.
    auto j = read_show_answer(a->body);
    if (!j) {
      result.status = j.error();
      result.poll_after_seconds = std::min(result.poll_after_seconds, 30);
      return result;
    }
    bool paired = j->paired;
    std::string new_etag = a->header("etag");
    {
      std::lock_guard lock(mutex_);
      paired_ = paired;
      if (!paired && j->code) code_ = j->code;
      if (!paired) name_.clear();
      if (paired && j->screen_name) name_ = *j->screen_name;
    }
    bool fresh = j->show.has_value();
    if (fresh) {
      std::lock_guard lock(mutex_);
      fresh = j->show->version != saved_.applied;
    }
    if (fresh) {
      if (auto r = fetch_show(*j->show, on_screen); !r) {
        result.status = r.error();
        result.poll_after_seconds = std::min(result.poll_after_seconds, 10);
        new_etag.clear();  // the next poll brings the show again
      } else {
        result.new_show = true;
        std::lock_guard lock(mutex_);
        saved_.applied = j->show->version;
      }
    }
    std::lock_guard lock(mutex_);
    // An unpaired screen's answer is not kept: its code lives only in this process, so after a
    // restart the whole answer must come again.
    saved_.etag = paired ? new_etag : std::string();
    saved_.paired = paired;
    saved_.name = name_;
    save_locked();
  }
  {
    // A change the long wait told of and this poll did not bring: ask again in a moment.
    std::lock_guard lock(mutex_);
    const bool brought = a->status == 200 && saved_.etag != etag_before;
    if (brought) polls_for_heard_change_ = 0;
    else if (polls_for_heard_change_ > 0 && (a->status == 200 || a->status == 304)) {
      --polls_for_heard_change_;
      result.poll_after_seconds = std::min(result.poll_after_seconds, kPollAgainForHeardChangeSeconds);
    }
  }
  result.report_taken = send_report(report);
  return result;
}

CloudLink::Heard CloudLink::wait_for_events(int wait_seconds, const std::atomic<bool>* keep_going) {
  std::string address, secret;
  {
    std::lock_guard lock(mutex_);
    // Any screen with a secret waits, paired or not: a pairing made in the studio arrives here too.
    if (saved_.secret.empty()) return {};
    address = url("/api/v1/player/events?after=" + std::to_string(seq_) + "&wait=" + std::to_string(wait_seconds));
    secret = saved_.secret;
  }
  auto a = http_send(
      {.url = address, .bearer = secret, .timeout = std::chrono::seconds(wait_seconds + 15), .keep_going = keep_going});
  if (!a) return {};
  // Disconnected in the studio: the round hears it too and starts over (the wait pauses meanwhile).
  if (a->status == 401) return {.answered = false, .look_now = true};
  if (a->status != 200) return {};
  auto j = read_events_answer(a->body);
  if (!j) return {};
  // The service's times stand as they are: the page goes by the service-corrected clock.
  Heard heard{.answered = true};
  std::lock_guard lock(mutex_);
  if (j->seq) seq_ = *j->seq;
  // The first answer after a start asks too: a change may have come while nobody listened.
  if (j->show_seq) {
    heard.look_now = *j->show_seq != show_seq_;
    if (heard.look_now && show_seq_ != -1) polls_for_heard_change_ = kPollsForHeardChange;
    show_seq_ = *j->show_seq;
  }
  // Only a change asks for a picture: the first answer after a start tells what stands.
  if (j->picture_seq) {
    heard.picture_asked = picture_seq_ != -1 && *j->picture_seq != picture_seq_;
    picture_seq_ = *j->picture_seq;
  }
  overlay_.identify_until = j->identify_until;
  overlay_.message = j->message;
  overlay_.message_until = j->message_until;
  return heard;
}

CloudLink::PictureSent CloudLink::send_picture(const std::string& jpeg) {
  std::string address, secret;
  {
    std::lock_guard lock(mutex_);
    if (saved_.secret.empty() || !paired_) return {.why = "the screen is not connected"};
    address = url("/api/v1/player/picture");
    secret = saved_.secret;
  }
  auto a = http_send({.method = "PUT", .url = address, .bearer = secret, .json_body = jpeg,
                      .content_type = "image/jpeg", .timeout = std::chrono::seconds(30)});
  if (!a) return {.why = a.error()};
  if (a->status == 200) return {.ok = true};
  PictureSent refused{.why = message_of(*a)};
  if (a->status == 429) refused.retry_after_seconds = read_poll_after(a->header("retry-after"));
  return refused;
}

}  // namespace vansig::player
