#pragma once
// The clocks and the date-time texts the three programs share, with one rule for reading them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vansig {

// Milliseconds since 1970-01-01 UTC by the system's clock (which setting the clock moves).
std::int64_t now_ms();
// Milliseconds of a steady clock from some start of its own (which no clock setting moves).
std::int64_t steady_ms();

enum class TimeDigits { Milliseconds, Seconds };
// UTC, "2026-12-13T23:37:02.123Z"; with Seconds, "2026-12-13T23:37:02Z".
std::string iso_time(std::int64_t ms, TimeDigits digits = TimeDigits::Milliseconds);

// Milliseconds since 1970 of a date-time text "YYYY-MM-DDTHH:MM:SS", then an optional fraction of
// 1 to 9 digits (kept to the millisecond), then "Z" or an offset "+hh:mm" / "-hh:mm" (RFC 3339).
// Every field has exactly its digits and a real calendar value (second 60, a leap second, is the
// next second's start); the year is 1970 to 9999 and the time not before 1970. Anything else is
// nullopt.
std::optional<std::int64_t> parse_iso_time(std::string_view text);

}  // namespace vansig
