#pragma once
// UTF-8 checks for text that comes from files and paths, on GLib's reader.
#include <string>
#include <string_view>

namespace vansig {

// Well-formed UTF-8 as RFC 3629 has it: shortest forms only, no surrogates, nothing past U+10FFFF.
// A zero byte is a character like any other.
bool is_valid_utf8(std::string_view text);

// The text with each byte that is not part of a well-formed character replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace vansig
