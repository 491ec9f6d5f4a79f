/*
 * Reads the two clocks and turns milliseconds since 1970 into UTC text and back. iso_time splits
 * the number into a calendar day and a time of day. parse_iso_time goes through the text from left
 * to right, fixed fields, fraction, then zone, and adds everything up at the end.
 */
#include "common/time.h"

#include <chrono>
#include <cstdio>

namespace vansig {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string iso_time(std::int64_t ms, TimeDigits digits) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds{ms}};
  // floor goes toward the past, so the time of day stays positive before 1970 too: -1 ms is
  // 23:59:59.999 of the day before.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char text[40];
  const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                              static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                              static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                              static_cast<int>(hms.seconds().count()));
  std::string out(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (digits == TimeDigits::Milliseconds) {
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(hms.subseconds().count()));
    out += text;
  }
  out += 'Z';
  return out;
}

namespace {

// `count` ASCII digits at `at` as a number, or -1.
int digits_at(std::string_view text, std::size_t at, std::size_t count) {
  // -1 is below every lower bound the callers test, so a short or non-digit field fails their
  // range checks.
  if (at + count > text.size()) return -1;
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

std::optional<std::int64_t> parse_iso_time(std::string_view text) {
  using namespace std::chrono;
  // "YYYY-MM-DDTHH:MM:SS", each separator in its place.
  if (text.size() < 20) return std::nullopt;
  for (auto [at, c] : {std::pair{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}})
    if (text[at] != c) return std::nullopt;
  const int y = digits_at(text, 0, 4), mo = digits_at(text, 5, 2), d = digits_at(text, 8, 2);
  const int h = digits_at(text, 11, 2), mi = digits_at(text, 14, 2), s = digits_at(text, 17, 2);
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
    return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Catches days the month lacks, such as 30 February, which the range checks let through.
  if (!date.ok()) return std::nullopt;

  // The first character after the seconds; the length check above makes sure it exists.
  std::size_t i = 19;
  std::int64_t fraction_ms = 0;
  if (text[i] == '.') {
    ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Later digits are counted but dropped: ".123456" gives 123.
      if (digits < 3) fraction_ms = fraction_ms * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 9) return std::nullopt;
    // Fills up a short fraction: ".1" gives 1, then 10, then 100 ms.
    for (; digits < 3; ++digits) fraction_ms *= 10;
  }

  std::int64_t offset_min = 0;
  // Both forms must end exactly at the end of the text, which refuses anything after the zone.
  if (i + 1 == text.size() && text[i] == 'Z') {
    ++i;
  } else if (i + 6 == text.size() && (text[i] == '+' || text[i] == '-') && text[i + 3] == ':') {
    const int oh = digits_at(text, i + 1, 2), om = digits_at(text, i + 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    offset_min = (oh * 60 + om) * (text[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }

  const std::int64_t day_ms = duration_cast<milliseconds>(sys_days{date}.time_since_epoch()).count();
  // The offset is subtracted to reach UTC: 00:37+01:00 is 37 - 60 = -23 minutes, so 23:37 the day
  // before.
  const std::int64_t ms = day_ms + ((h * 60LL + mi - offset_min) * 60 + s) * 1000 + fraction_ms;
  // An offset east can take an early 1970 time below zero.
  if (ms < 0) return std::nullopt;
  return ms;
}

}  // namespace vansig
