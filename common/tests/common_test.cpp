// The rules the studio's host, the player and the service share: date-time texts, SHA-256 text and
// show file names.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/sha256.h"
#include "common/show_names.h"
#include "common/time.h"

namespace vansig {
namespace {

// The cases below vary its fraction: ".1" is 100 ms, so 23 less than this, and a text in whole
// seconds is 123 less.
constexpr std::int64_t kStudioTime = 1797205022123;  // 2026-12-13T23:37:02.123Z

// One text and what parse_iso_time must give for it: the time, or nullopt when the text must be
// refused. The reason is printed when the case fails.
struct TimeCase {
  const char* text;
  std::optional<std::int64_t> ms;
  const char* why;
};

// What every peer writes still reads; what only one of the two earlier readers let through does not.
TEST(IsoTime, OneRuleForEveryReader) {
  // Second 60 is added like any other: 2026-12-13T23:59:60.5Z is the next midnight, 1797206400000,
  // plus 500 ms. An offset is taken away, so 00:37:02+01:00 on the 14th is 23:37:02 on the 13th.
  // The text 1970-01-01T00:30:00+01:00 has an allowed year and fails only because the sum is half
  // an hour below zero.
  const TimeCase cases[] = {
      {"2026-12-13T23:37:02.123Z", kStudioTime, "the studio's and the service's own texts"},
      {"2027-01-04T09:00:00Z", 1799053200000, "the player's played hours (whole seconds)"},
      {"2026-12-13T23:37:02.1Z", kStudioTime - 23, "a shorter fraction"},
      {"2026-12-13T23:37:02.123456Z", kStudioTime, "a fraction past milliseconds is cut"},
      {"2026-12-13T23:37:02.123456789Z", kStudioTime, "nine digits, nanoseconds"},
      {"2026-12-14T00:37:02.123+01:00", kStudioTime, "an offset east"},
      {"2026-12-13T18:37:02.123-05:00", kStudioTime, "an offset west"},
      {"2026-12-13T23:37:02+01:00", 1797201422000, "an offset without a fraction"},
      {"2016-12-31T23:59:60Z", 1483228800000, "a leap second is the next second's start"},
      {"2024-02-29T12:00:00Z", 1709208000000, "a leap day"},
      {"1970-01-01T00:00:00Z", 0, "the first time there is"},
      {"9999-12-31T23:59:59.999Z", 253402300799999, "the last"},
      // Taken by the service's earlier reader only.
      {"2026-12-13T23:37:02.123z", std::nullopt, "a lower-case zone letter"},
      {"1969-12-31T23:59:59Z", std::nullopt, "a time before 1970"},
      {"1970-01-01T00:30:00+01:00", std::nullopt, "an offset that goes before 1970"},
      {"2026-12-13T23:37:02+24:00", std::nullopt, "an offset of a day"},
      {"+026-12-13T23:37:02Z", std::nullopt, "a sign in the year"},
      // Taken by the player's earlier reader only.
      {"2026-1-4T9:0:0Z", std::nullopt, "fields without their leading zeros"},
      {"2026-12-13T23:37:2.5e1Z", std::nullopt, "seconds as a floating-point number"},
      {"2026-12-13T23:37:02.Z", std::nullopt, "a point without digits"},
      // Taken by both.
      {"2026-12-13T23:37:02.1234567890Z", std::nullopt, "more than nine fraction digits"},
      {"2026-12-13T23:37: 2Z", std::nullopt, "a space for a digit"},
      {"2026-02-30T00:00:00Z", std::nullopt, "a day the month does not have"},
      {"2026-12-13T23:59:60.5Z", 1797206400500, "a fraction of a leap second"},
      // Taken by neither.
      {"2026-13-01T00:00:00Z", std::nullopt, "month 13"},
      {"2026-12-13T24:00:00Z", std::nullopt, "hour 24"},
      {"2026-12-13T23:60:00Z", std::nullopt, "minute 60"},
      {"2026-12-13T23:59:61Z", std::nullopt, "second 61"},
      {"2026-12-13T23:37:02", std::nullopt, "no zone"},
      {"2026-12-13 23:37:02Z", std::nullopt, "a space for the T"},
      {"2026-12-13T23:37:02+0100", std::nullopt, "an offset without its colon"},
      {"2026-12-13T23:37:02Zjunk", std::nullopt, "text after the zone"},
      {"2026-12-13T23:37:02.123Z ", std::nullopt, "a space after the zone"},
      {"", std::nullopt, "nothing"},
  };
  // A nullopt equals only another nullopt, so one comparison covers both the accepted and the
  // refused texts. EXPECT goes on after a failure, so a single run shows every case that broke.
  for (const auto& c : cases) EXPECT_EQ(parse_iso_time(c.text), c.ms) << c.text << ": " << c.why;
}

// The round trip holds from number to text and back. The other way it need not: a text with an
// offset or a longer fraction comes back in UTC with three digits.
TEST(IsoTime, WritesWhatItReads) {
  EXPECT_EQ(iso_time(kStudioTime), "2026-12-13T23:37:02.123Z");
  EXPECT_EQ(iso_time(1799053200000, TimeDigits::Seconds), "2027-01-04T09:00:00Z");
  // The 999 ms are cut, not rounded up to 09:00:01.
  EXPECT_EQ(iso_time(1799053200999, TimeDigits::Seconds), "2027-01-04T09:00:00Z");
  EXPECT_EQ(iso_time(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(iso_time(1709208000000), "2024-02-29T12:00:00.000Z");
  // The edges of the range: zero, a full fraction in the very first second, and the last
  // millisecond of the year 9999.
  for (std::int64_t ms : {std::int64_t{0}, std::int64_t{999}, kStudioTime, std::int64_t{253402300799999}})
    EXPECT_EQ(parse_iso_time(iso_time(ms)), ms) << ms;
}

TEST(Sha256Text, DigestsAndChecks) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(sha256_hex("abc"), abc);
  Sha256 pieces;
  pieces.add("a");
  // An empty piece must leave the digest unchanged.
  pieces.add("");
  pieces.add("bc");
  EXPECT_EQ(pieces.hex(), abc);
  const Sha256Digest raw = sha256_digest("abc");
  EXPECT_EQ(to_hex({reinterpret_cast<const char*>(raw.data()), raw.size()}), abc);
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end. 0x0f checks that the leading zero digit is kept, and 0xf0 and 0xff that high bytes are
  // not taken as negative.
  EXPECT_EQ(to_hex(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");

  EXPECT_TRUE(is_sha256_hex(abc));
  std::string upper = abc;
  upper[0] = 'B';
  // Each text breaks one rule: an upper-case digit, 63 digits, 65 digits, a letter past 'f' at the
  // right length, and nothing at all.
  for (const std::string& bad : {upper, abc.substr(1), abc + "0", std::string(63, 'a') + "g", std::string()})
    EXPECT_FALSE(is_sha256_hex(bad)) << bad;
}

TEST(ShowNames, WhatAShowFileMayBeCalled) {
  // The three answers are separate because the media check sees only the ending: "../x.jpg" is
  // media but not usable, and so no show file.
  struct Case {
    const char* name;
    bool usable, media, show;
  };
  // Endings match in any letter case but the two fixed names do not, so "clip.WebM" passes and
  // "readme.txt" fails. "jpg" has no dot and therefore no ending.
  const Case cases[] = {
      {"001-menu_10s.jpg", true, true, true},
      {"clip.WebM", true, true, true},
      {"README.txt", true, false, true},
      {"settings.json", true, false, true},
      {"notes.pdf", true, false, false},  // a screen stores it; the studio never stages it
      {"readme.txt", true, false, false},
      {".hidden.jpg", false, true, false},
      {"../x.jpg", false, true, false},
      {"a b.jpg", false, true, false},
      {"caf\xc3\xa9.jpg", false, true, false},
      {"jpg", true, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_usable_file_name(c.name), c.usable) << c.name;
    EXPECT_EQ(is_media_file_name(c.name), c.media) << c.name;
    EXPECT_EQ(is_show_file_name(c.name), c.show) << c.name;
  }
  // Both sides of the length limit: 120 bytes is the longest name that passes.
  EXPECT_TRUE(is_usable_file_name(std::string(120, 'a')));
  EXPECT_FALSE(is_usable_file_name(std::string(121, 'a')));
}

}  // namespace
}  // namespace vansig
