/*
 * The UTF-8 check and repair are tested on hand-picked byte strings, and the check also on random
 * ones. For the check, the JSON library serves as a second opinion: both have to give the same
 * verdict on the same bytes. The repair is compared with exact expected output, which must then
 * pass the check itself.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utf8.h"
#include "storage/names.h"

using namespace vansig;

namespace {

// The JSON library's own UTF-8 reading, slow but well tried: bytes it cannot read are dropped.
bool library_reads_as_utf8(const std::string& text) {
  // Dropped bytes make the text shorter after the round trip, so equal sizes mean that nothing was
  // invalid. For example, "a\x80" has 2 bytes and comes back as 1.
  auto quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
  return nlohmann::json::parse(quoted).get_ref<const std::string&>().size() == text.size();
}

}  // namespace

TEST(Utf8, WellFormedTextOnly) {
  // The edge row holds U+007F, then the first and last characters of the two-, three- and
  // four-byte forms, up to U+10FFFF. The zero-byte row needs an explicit length, or the string
  // would stop at the zero. The literal is split before "deals" because a hex escape would take in
  // the d, e and a.
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"plain and accented", "Caf\xC3\xA9 \xE2\x80\x9C" "deals\xE2\x80\x9D \xF0\x9F\x8D\xB0", true},
      {"edges of each length", std::string("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"), true},
      {"a zero byte", std::string("a\0b", 3), true},
      {"a lone continuation byte", "a\x80", false},
      {"overlong two-byte form", "\xC0\xAF", false},
      {"overlong three-byte form", "\xE0\x9F\xBF", false},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a byte never used", "\xFF", false},
      {"cut short at the end", "abc\xE2\x80", false},
      {"cut short before an ASCII byte", "\xE2\x80z", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(is_valid_utf8(c.bytes), library_reads_as_utf8(c.bytes)) << c.name;
  }
}

TEST(Utf8, AgreesWithTheJsonLibraryOnRandomBytes) {
  // A fixed seed gives the same strings on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Mostly bytes that start or continue sequences, so that many near misses come up.
  const unsigned char pool[] = {'a', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // Lengths run from 0 to 5, enough for a whole four-byte character with one byte beside it.
    for (int n = random() % 6; n > 0; --n) bytes.push_back(static_cast<char>(pool[random() % sizeof pool]));
    ASSERT_EQ(is_valid_utf8(bytes), library_reads_as_utf8(bytes)) << testing::PrintToString(bytes);
    valid += is_valid_utf8(bytes);
  }
  EXPECT_GT(valid, 1000);  // the mix held well-formed text as well as broken
}

TEST(Utf8, RepairReplacesEachBrokenByteAndKeepsTheRest) {
  // Each replacement is the three bytes EF BF BD. "a\0b\xFF" keeps three bytes and gains three for
  // the last, hence the length of 6.
  const std::pair<std::string, std::string> cases[] = {
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {std::string("a\0b\xFF", 4), std::string("a\0b\xEF\xBF\xBD", 6)},  // a zero byte stays
      {"\xE2\x80z", "\xEF\xBF\xBD\xEF\xBF\xBDz"},                         // a cut-short character: one per byte
      {"\xC0\xAF\xC3\xA9", "\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ok\xF4\x90", "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(to_valid_utf8(in), out) << testing::PrintToString(in);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(in)));
  }
}
