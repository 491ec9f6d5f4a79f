#include "player/host/cloud_link.h"

#include <chrono>
#include <sys/stat.h>

#include "core/version.h"
#include "player/host/cloud_http.h"
#include "stage/stage.h"
#include "storage/file.h"

namespace vansig::player {

namespace fs = std::filesystem;

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string message_of(const HttpAnswer& a) {
  json j = json::parse(a.body, nullptr, false);
  if (j.is_object() && j.contains("message") && j["message"].is_string()) return j["message"].get<std::string>();
  return "the service answered " + std::to_string(a.status);
}

bool is_sha(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Shown on the waiting screen, so it promises nothing about a show.
constexpr const char* kCannotReach = "This screen cannot reach the internet right now. It tries again by itself.";

}  // namespace

std::optional<std::string> service_of(const std::string& sync_url) {
  if (!is_allowed_service_url(sync_url)) return std::nullopt;
  auto at = sync_url.find("/api/v1/");
  if (at == std::string::npos) return std::nullopt;
  return sync_url.substr(0, at);
}

CloudLink::CloudLink(ShowStore& store, GoodTime& good_time, std::string default_service)
    : store_(store), good_time_(good_time), default_service_(std::move(default_service)) {
  if (auto text = read_whole_file(store_.data() / "screen.json")) {
    json j = json::parse(*text, nullptr, false);
    if (j.is_object()) {
      auto field = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      saved_.service = field("service");
      saved_.secret = field("secret");
      saved_.etag = field("etag");
      saved_.applied = field("applied");
      saved_.name = field("name");
      auto paired = j.find("paired");
      if (paired != j.end() && paired->is_boolean()) {
        saved_.paired = paired->get<bool>();
      } else {
        // Written before the pairing was kept: the next poll must bring the whole answer again.
        saved_.etag.clear();
      }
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
  if (auto date = parse_http_date(a.header("date"))) {
    std::lock_guard lock(mutex_);
    clock_offset_ms_ = now_ms() - *date;
    good_time_.from_service(*date);
  }
}

Result<void> CloudLink::join(const std::string& address, bool by_card) {
  json body{{"player", std::string(program_version())}};
  auto a = http_send({.method = "POST", .url = address, .json_body = body.dump()});
  if (!a) return failure(kCannotReach);
  took_service_time(*a);
  json j = json::parse(a->body, nullptr, false);
  std::lock_guard lock(mutex_);
  if (by_card) join_url_.reset();
  if (a->status == 410) return failure("This connect card was used already. Make a new one in the studio.");
  if (a->status != 201 || !j.is_object() || !j.contains("secret") || !j["secret"].is_string())
    return failure("The screen could not join: " + message_of(*a));
  if (by_card) saved_.service = *service_of(address);
  saved_.secret = j["secret"].get<std::string>();
  saved_.etag.clear();
  if (j.contains("code") && j["code"].is_string()) code_ = j["code"].get<std::string>();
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
  if (have < f.size || f.size == 0) {
    auto got = http_download(address, secret, part, stop_downloads_after);
    if (!got) return failure("Getting the new show was interrupted; it goes on where it stopped.");
  }
  // Only a file whose every byte matches goes into the store.
  auto digest = file_digest(part);
  if (!digest || digest->sha256 != f.sha256 || digest->size != f.size) {
    fs::remove(part, ec);
    return failure("A file of the new show arrived damaged. The screen gets it again.");
  }
  if (auto r = replace_file(part, store_.blob_path(f.sha256)); !r) return failure(r.error());
  return {};
}

Result<void> CloudLink::fetch_show(const json& show, const std::optional<fs::path>& on_screen) {
  std::string version = show.value("version", "");
  json settings = show.value("settings", json::object());
  std::vector<ShowFile> files;
  for (const auto& f : show.value("files", json::array())) {
    ShowFile file{f.value("name", ""), f.value("sha256", ""), f.value("size", std::uint64_t{0})};
    if (!is_sha(file.sha256) || !is_usable_file_name(file.name)) return failure("The service sent a show the player cannot read.");
    files.push_back(std::move(file));
  }
  if (files.empty() || !settings.is_object()) return failure("The service sent a show the player cannot read.");

  std::set<std::string> needed;
  std::uint64_t to_fetch = 0;
  for (const auto& f : files) {
    if (store_.has_blob(f.sha256) || !needed.insert(f.sha256).second) continue;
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
    if (!store_.has_blob(f.sha256))
      if (auto r = download(f); !r) return r;
  auto installed = store_.install_blobs(version, settings, files, "cloud");
  if (!installed) return failure(installed.error());
  return {};
}

void CloudLink::send_report(const ScreenReport& report) {
  std::string address, secret;
  {
    std::lock_guard lock(mutex_);
    address = url("/api/v1/player/report");
    secret = saved_.secret;
  }
  json body{{"state", report.state}, {"playing", report.playing ? json(*report.playing) : json(nullptr)},
            {"clock", now_ms()}};
  if (!report.tv.empty()) body["tv"] = report.tv;
  auto a = http_send({.method = "POST", .url = address, .bearer = secret, .json_body = body.dump()});
  if (!a || a->status != 200) return;
  took_service_time(*a);
  json j = json::parse(a->body, nullptr, false);
  // The service says how far this clock is off: its time is the good one.
  if (j.is_object() && j.contains("clock_offset_seconds") && j["clock_offset_seconds"].is_number()) {
    std::int64_t offset = static_cast<std::int64_t>(j["clock_offset_seconds"].get<double>() * 1000);
    {
      std::lock_guard lock(mutex_);
      clock_offset_ms_ = offset;
    }
    good_time_.from_service(now_ms() - offset);
  }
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
  if (auto after = a->header("x-poll-after"); !after.empty()) result.poll_after_seconds = std::max(1, std::atoi(after.c_str()));
  if (a->status == 401) {
    // Disconnected in the studio: the secret is gone for good; the screen starts over.
    std::lock_guard lock(mutex_);
    saved_ = Saved{.service = saved_.service};
    paired_ = false;
    name_.clear();
    seq_ = 0;
    show_seq_ = -1;
    code_.reset();
    wants_code_ = !store_.current().has_value();
    save_locked();
    result.poll_after_seconds = 1;
    return result;
  }
  if (a->status == 200) {
    json j = json::parse(a->body, nullptr, false);
    if (!j.is_object()) {
      result.status = "The service sent an answer the player cannot read.";
      return result;
    }
    bool paired = j.value("paired", false);
    std::string new_etag = a->header("etag");
    {
      std::lock_guard lock(mutex_);
      paired_ = paired;
      if (!paired && j.contains("code") && j["code"].is_string()) code_ = j["code"].get<std::string>();
      if (!paired) name_.clear();
      if (paired && j.contains("screen") && j["screen"].is_object() && j["screen"].contains("name") &&
          j["screen"]["name"].is_string())
        name_ = j["screen"]["name"].get<std::string>();
    }
    const json show = paired && j.contains("show") ? j["show"] : json(nullptr);
    bool fresh = show.is_object();
    if (fresh) {
      std::lock_guard lock(mutex_);
      fresh = show.value("version", "") != saved_.applied;
    }
    if (fresh) {
      if (auto r = fetch_show(show, on_screen); !r) {
        result.status = r.error();
        result.poll_after_seconds = std::min(result.poll_after_seconds, 10);
        new_etag.clear();  // the next poll brings the show again
      } else {
        result.new_show = true;
        std::lock_guard lock(mutex_);
        saved_.applied = show.value("version", "");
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
  send_report(report);
  return result;
}

CloudLink::Heard CloudLink::wait_for_events(int wait_seconds) {
  std::string address, secret;
  std::int64_t offset;
  {
    std::lock_guard lock(mutex_);
    // Any screen with a secret waits, paired or not: a pairing made in the studio arrives here too.
    if (saved_.secret.empty()) return {};
    address = url("/api/v1/player/events?after=" + std::to_string(seq_) + "&wait=" + std::to_string(wait_seconds));
    secret = saved_.secret;
    offset = clock_offset_ms_;
  }
  auto a = http_send({.url = address, .bearer = secret, .timeout = std::chrono::seconds(wait_seconds + 15)});
  if (!a) return {};
  // Disconnected in the studio: the round hears it too and starts over (the wait pauses meanwhile).
  if (a->status == 401) return {.answered = false, .look_now = true};
  if (a->status != 200) return {};
  json j = json::parse(a->body, nullptr, false);
  if (!j.is_object()) return {};
  // The service's times, moved onto this box's clock.
  auto local = [&](const json& t) -> std::optional<std::int64_t> {
    if (!t.is_string()) return std::nullopt;
    auto ms = parse_iso_time(t.get<std::string>());
    if (!ms) return std::nullopt;
    return *ms + offset;
  };
  Heard heard{.answered = true};
  std::lock_guard lock(mutex_);
  if (j.contains("seq") && j["seq"].is_number_integer()) seq_ = j["seq"].get<std::int64_t>();
  // The first answer after a start asks too: a change may have come while nobody listened.
  if (j.contains("show_seq") && j["show_seq"].is_number_integer()) {
    std::int64_t show_seq = j["show_seq"].get<std::int64_t>();
    heard.look_now = show_seq != show_seq_;
    show_seq_ = show_seq;
  }
  overlay_.identify_until = local(j.value("identify_until", json(nullptr)));
  overlay_.message.reset();
  overlay_.message_until = 0;
  if (j.contains("message") && j["message"].is_object() && j["message"].contains("text") &&
      j["message"]["text"].is_string()) {
    if (auto until = local(j["message"].value("until", json(nullptr)))) {
      overlay_.message = j["message"]["text"].get<std::string>();
      overlay_.message_until = *until;
    }
  }
  return heard;
}

}  // namespace vansig::player
