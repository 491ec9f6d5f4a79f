#pragma once
// Version texts such as "1.2.4": dot-separated whole numbers, compared number by number.
#include <compare>
#include <optional>
#include <string_view>
#include <vector>

namespace vansig {

struct Version {
  std::vector<unsigned> parts;  // at least one; "1.2" and "1.2.0" are the same version
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
  unsigned part(std::size_t i) const { return i < parts.size() ? parts[i] : 0; }
};

// Null for anything else: empty parts, signs, letters, leading or trailing dots, more than four
// parts, or a part above 999999.
std::optional<Version> parse_version(std::string_view text);

}  // namespace vansig
