#pragma once
// Wall-clock milliseconds and the date-time texts the API speaks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

std::int64_t now_ms();
std::string iso_time(std::int64_t ms);  // 2026-12-13T23:37:02.123Z
// Reads a date-time text with a Z or +hh:mm offset; nullopt when it is not one.
std::optional<std::int64_t> parse_iso_time(std::string_view text);

}  // namespace cloud
