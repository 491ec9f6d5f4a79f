#pragma once
// Readers of what the cloud service answers and of the screen's own saved link. Any service can
// answer (a connect card may name one), so every field is checked for its type here and a bad one
// refuses the whole answer; nothing in these readers throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.h"
#include "player/host/show_store.h"

namespace vansig::player {

// The refusal the screen shows for an answer it cannot read.
inline constexpr const char* kUnreadableAnswer = "The service sent an answer the player cannot read.";

// A show the service offers.
struct ShowOffer {
  std::string version;
  json settings;                // an object
  std::vector<ShowFile> files;  // at least one, each with a usable name and a SHA-256
};

// The answer to a show poll.
struct ShowAnswer {
  bool paired = false;
  std::optional<std::string> code;         // while not paired
  std::optional<std::string> screen_name;  // once paired
  std::optional<ShowOffer> show;           // once paired and sent one
};
Result<ShowAnswer> read_show_answer(std::string_view body);

// The answer to registering or joining by a connect card.
struct JoinAnswer {
  std::string secret;
  std::optional<std::string> code;
};
Result<JoinAnswer> read_join_answer(std::string_view body);

// The answer to a report: how far the box clock is off the service's, in seconds.
std::optional<std::int64_t> read_clock_offset_ms(std::string_view body);

// The answer to the long wait for identify and message requests. Times are the service's, ms.
struct EventsAnswer {
  std::optional<std::int64_t> seq;
  std::optional<std::int64_t> show_seq;  // moves with every new show, rename or disconnection
  std::optional<std::int64_t> picture_seq;  // moves each time the studio asks for a fresh picture
  std::optional<std::int64_t> identify_until;
  std::optional<std::string> message;
  std::int64_t message_until = 0;
};
Result<EventsAnswer> read_events_answer(std::string_view body);

// X-Poll-After: whole seconds from 1 to a day; nullopt for anything else.
std::optional<int> read_poll_after(std::string_view header);

// DATA/screen.json: the service joined, the screen's secret, the last ETag and the version taken,
// and whether the last full answer said the screen was paired, under which name.
struct SavedLink {
  std::string service, secret, etag, applied, name;
  std::optional<bool> paired;  // absent in files written before the pairing was kept
};
// Fields that are missing or not text count as empty: a damaged file starts the screen over.
SavedLink read_saved_link(std::string_view text);

}  // namespace vansig::player
