#pragma once
// UTF-8 checks for text that comes from files and paths.
#include <filesystem>
#include <string>
#include <string_view>

namespace vansig {

// Well-formed UTF-8 as RFC 3629 has it: shortest forms only, no surrogates, nothing past U+10FFFF.
// A zero byte is a character like any other.
bool is_valid_utf8(std::string_view text);

// The text with each byte that is not part of a well-formed character replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// A path as answer text: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path&);

// The path a text from the studio names: its bytes as they are on Linux, read as UTF-8 on Windows
// (never through the system's code page, which lacks most alphabets).
std::filesystem::path path_of_text(std::string_view);

}  // namespace vansig
