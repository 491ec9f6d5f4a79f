#pragma once
// Windows' own words for a failed call, and the UTF-8 and UTF-16 texts its calls take. Only the
// Windows platform files include this.
#include <filesystem>
#include <string>
#include <string_view>

namespace vansig {

// The system's description of a Windows error code (GetLastError), without the trailing line end.
std::string windows_error_text(unsigned long code);
// The description of the calling thread's last error.
std::string last_windows_error();

std::wstring wide_of(std::string_view utf8);
std::string utf8_of(std::wstring_view wide);

}  // namespace vansig
