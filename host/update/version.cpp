/*
 * Reads dotted version texts into lists of numbers and orders them by value, so that 1.10 comes
 * after 1.9.
 */
#include "update/version.h"

#include <algorithm>

namespace vansig {

std::strong_ordering Version::operator<=>(const Version& other) const {
  // Runs to the longer list's end; part() gives 0 past a list's end, so 1.2 equals 1.2.0 but comes
  // before 1.2.0.1.
  const std::size_t n = std::max(parts.size(), other.parts.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = part(i) <=> other.part(i); c != 0) return c;
  return std::strong_ordering::equal;
}

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Checked after each digit, so value stays below ten million and cannot overflow, however
      // long the text.
      if (value > 999999) return std::nullopt;
      ++i;
    }
    if (i == start) return std::nullopt;
    v.parts.push_back(value);
    if (v.parts.size() > 4) return std::nullopt;
    if (i == text.size()) return v;
    if (text[i] != '.') return std::nullopt;
    ++i;
  }
}

}  // namespace vansig
