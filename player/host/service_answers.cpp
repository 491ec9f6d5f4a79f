/*
 * Turns text from the service, a response header or the saved link file into typed values. A body
 * first goes through object_of, then field by field through small checkers that tell "absent" from
 * "wrong"; a show goes on through show_offer and show_file. The readers share no state and can be
 * called in any order. Fields they do not know are ignored. Answers that carry a message for the
 * screen come back as a Result, the plain values as an optional, and the saved link falls back to
 * empty fields.
 */
#include "player/host/service_answers.h"

#include <charconv>
#include <map>
#include <set>

#include "common/sha256.h"
#include "common/show_names.h"
#include "common/time.h"
#include "player/host/cloud_http.h"

namespace vansig::player {

namespace {

// Bounds on what one answer may ask of the screen; the service's own limits are far below them.
constexpr std::size_t kMaxText = 1000;
constexpr std::size_t kMaxVersion = 64;
constexpr std::size_t kMaxShowFiles = 10'000;
// 1 TiB; a file of exactly this size still passes.
constexpr std::uint64_t kMaxFileBytes = 1ull << 40;

std::optional<json> object_of(std::string_view body) {
  // With exceptions off, broken text parses to a discarded value, which is not an object, so the
  // one check below also covers it.
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  return j;
}

// A field that may be absent or null; present, it must be text of a sane length.
// Answers: nullopt for a wrong type, an empty optional inside for absent.
std::optional<std::optional<std::string>> optional_text(const json& j, const char* key, std::size_t max = kMaxText) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::optional<std::string>();
  // The type is checked first because get_ref throws on anything but a string. The length is in
  // bytes, so accented letters count more than once.
  if (!it->is_string() || it->get_ref<const std::string&>().size() > max) return std::nullopt;
  return std::optional<std::string>(it->get<std::string>());
}

std::optional<ShowFile> show_file(const json& f) {
  if (!f.is_object()) return std::nullopt;
  auto name = f.find("name"), sha = f.find("sha256"), size = f.find("size");
  if (name == f.end() || sha == f.end() || size == f.end()) return std::nullopt;
  // The parser stores whole numbers from zero up as unsigned, so -1, 12.5 and even 12.0 are
  // refused as a size.
  if (!name->is_string() || !sha->is_string() || !size->is_number_unsigned()) return std::nullopt;
  ShowFile file{name->get<std::string>(), sha->get<std::string>(), size->get<std::uint64_t>()};
  // The show's folder holds its own settings.json beside the slides.
  if (!is_usable_file_name(file.name) || file.name == "settings.json" || !is_sha256_hex(file.sha256) ||
      file.size > kMaxFileBytes)
    return std::nullopt;
  return file;
}

std::optional<ShowOffer> show_offer(const json& s) {
  if (!s.is_object()) return std::nullopt;
  auto version = optional_text(s, "version", kMaxVersion);
  auto settings = s.find("settings");
  auto files = s.find("files");
  // Three cases are refused in turn: a wrong type or too long, absent or null, and empty text.
  if (!version || !*version || version->value().empty()) return std::nullopt;
  if (settings == s.end() || !settings->is_object() || files == s.end() || !files->is_array()) return std::nullopt;
  if (files->empty() || files->size() > kMaxShowFiles) return std::nullopt;
  ShowOffer offer{**version, *settings, {}};
  std::set<std::string> names;
  std::map<std::string, std::uint64_t> sizes;  // one content has one size
  for (const auto& f : *files) {
    auto file = show_file(f);
    // Two files of one name would land on the same path, so a repeated name refuses the whole
    // show.
    if (!file || !names.insert(file->name).second) return std::nullopt;
    // emplace keeps the first size seen for a hash and returns that entry. Two names with one hash
    // pass at 10 and 10 bytes; at 10 and 12 the show is refused.
    if (sizes.emplace(file->sha256, file->size).first->second != file->size) return std::nullopt;
    offer.files.push_back(std::move(*file));
  }
  return offer;
}

}  // namespace

Result<ShowAnswer> read_show_answer(std::string_view body) {
  auto j = object_of(body);
  if (!j) return failure(kUnreadableAnswer);
  ShowAnswer answer;
  // Absent counts as not paired, but a null is refused, unlike in the text fields.
  if (auto p = j->find("paired"); p != j->end()) {
    if (!p->is_boolean()) return failure(kUnreadableAnswer);
    answer.paired = p->get<bool>();
  }
  // While unpaired only the code is read; a screen or show in the same body is not even checked.
  if (!answer.paired) {
    auto code = optional_text(*j, "code", 16);
    if (!code) return failure(kUnreadableAnswer);
    answer.code = *code;
    return answer;
  }
  if (auto screen = j->find("screen"); screen != j->end() && !screen->is_null()) {
    if (!screen->is_object()) return failure(kUnreadableAnswer);
    auto name = optional_text(*screen, "name");
    if (!name) return failure(kUnreadableAnswer);
    answer.screen_name = *name;
  }
  // No show, or a null one, is a valid answer and leaves answer.show empty.
  if (auto show = j->find("show"); show != j->end() && !show->is_null()) {
    auto offer = show_offer(*show);
    if (!offer) return failure("The service sent a show the player cannot read.");
    answer.show = std::move(*offer);
  }
  return answer;
}

Result<JoinAnswer> read_join_answer(std::string_view body) {
  auto j = object_of(body);
  if (!j) return failure(kUnreadableAnswer);
  auto secret = optional_text(*j, "secret", 200);
  auto code = optional_text(*j, "code", 16);
  // The secret must be there and not empty; the code may be absent but not of a wrong type.
  if (!secret || !*secret || (*secret)->empty() || !code) return failure(kUnreadableAnswer);
  return JoinAnswer{**secret, *code};
}

std::optional<std::int64_t> read_clock_offset_ms(std::string_view body) {
  auto j = object_of(body);
  if (!j) return std::nullopt;
  auto it = j->find("clock_offset_seconds");
  if (it == j->end() || !it->is_number()) return std::nullopt;
  double seconds = it->get<double>();
  // Further off than a century is no clock at all (and would overflow below).
  if (!(seconds > -3.2e9 && seconds < 3.2e9)) return std::nullopt;
  // The cast cuts toward zero: 1.5 seconds gives 1500, 0.0015 gives 1.
  return static_cast<std::int64_t>(seconds * 1000);
}

Result<EventsAnswer> read_events_answer(std::string_view body) {
  auto j = object_of(body);
  if (!j) return failure(kUnreadableAnswer);
  EventsAnswer answer;
  // The outer optional is empty for a bad time, the inner one for null, as in optional_text.
  auto time_of = [](const json& t) -> std::optional<std::optional<std::int64_t>> {
    if (t.is_null()) return std::optional<std::int64_t>();
    if (!t.is_string()) return std::nullopt;
    auto ms = parse_iso_time(t.get<std::string>());
    if (!ms) return std::nullopt;
    return std::optional<std::int64_t>(*ms);
  };
  // An absent counter stays empty, so the caller can tell it from 0; null or a fraction refuses
  // the answer.
  if (auto seq = j->find("seq"); seq != j->end()) {
    if (!seq->is_number_integer()) return failure(kUnreadableAnswer);
    answer.seq = seq->get<std::int64_t>();
  }
  if (auto seq = j->find("show_seq"); seq != j->end()) {
    if (!seq->is_number_integer()) return failure(kUnreadableAnswer);
    answer.show_seq = seq->get<std::int64_t>();
  }
  if (auto seq = j->find("picture_seq"); seq != j->end()) {
    if (!seq->is_number_integer()) return failure(kUnreadableAnswer);
    answer.picture_seq = seq->get<std::int64_t>();
  }
  if (auto id = j->find("identify_until"); id != j->end()) {
    auto t = time_of(*id);
    if (!t) return failure(kUnreadableAnswer);
    answer.identify_until = *t;
  }
  if (auto m = j->find("message"); m != j->end() && !m->is_null()) {
    if (!m->is_object()) return failure(kUnreadableAnswer);
    auto text = optional_text(*m, "text");
    // The null default makes a missing "until" read like a null one. value() throws on a
    // non-object, hence the check above.
    auto until = time_of(m->value("until", json(nullptr)));
    if (!text || !until) return failure(kUnreadableAnswer);
    // A message needs both text and an end time; with one of them absent it is dropped and the
    // rest of the answer still counts.
    if (*text && *until) {
      answer.message = **text;
      answer.message_until = **until;
    }
  }
  return answer;
}

std::optional<int> read_poll_after(std::string_view header) {
  int seconds = 0;
  auto [end, ec] = std::from_chars(header.data(), header.data() + header.size(), seconds);
  // from_chars skips no spaces and stops at the first non-digit, so the end check refuses "60s"
  // while "60" gives 60. Empty text and numbers too big for an int come back as errors.
  if (ec != std::errc() || end != header.data() + header.size() || seconds < 1 || seconds > 86'400)
    return std::nullopt;
  return seconds;
}

SavedLink read_saved_link(std::string_view text) {
  SavedLink saved;
  auto j = object_of(text);
  if (!j) return saved;
  auto field = [&](const char* key) {
    // Wrong types and texts over 4096 bytes also become empty here, instead of refusing the whole
    // file.
    auto v = optional_text(*j, key, 4096);
    return v && *v ? **v : std::string();
  };
  saved.service = field("service");
  saved.secret = field("secret");
  saved.etag = field("etag");
  saved.applied = field("applied");
  saved.name = field("name");
  if (auto paired = j->find("paired"); paired != j->end() && paired->is_boolean()) saved.paired = paired->get<bool>();
  // Without an allowed service the whole link is dropped, so the secret is not kept for use with
  // another address.
  if (!is_allowed_service_url(saved.service)) saved = SavedLink{};
  return saved;
}

}  // namespace vansig::player
