#pragma once
// A screen row as the studio reads it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "database.hpp"

namespace cloud {

// The columns screen_record() reads, in its order.
inline constexpr const char* kScreenColumns =
    "id, name, paired, seen_at, seen_state, seen_playing, clock_offset_ms,"
    " pub_version, pub_name, pub_at, device_w, device_h, join_hash,"
    " (SELECT at FROM screen_pictures p WHERE p.screen_id = screens.id AND p.jpeg IS NOT NULL),"
    " (SELECT width FROM screen_pictures p WHERE p.screen_id = screens.id AND p.jpeg IS NOT NULL),"
    " (SELECT height FROM screen_pictures p WHERE p.screen_id = screens.id AND p.jpeg IS NOT NULL)";

// join_url: the one-time join address, known only in the answer that made it (only its hash is
// kept); otherwise sync_url is the address the screen polls.
nlohmann::json screen_record(const Row& r, const std::string& base_url,
                             const std::optional<std::string>& join_url = std::nullopt);

inline constexpr std::int64_t kClockWrongMs = 120'000;

}  // namespace cloud
