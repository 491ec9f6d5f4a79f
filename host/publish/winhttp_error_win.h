#pragma once
#include <windows.h>

#include <string>

namespace vansig {

// WinHTTP's own words for one of its error codes (they live in winhttp.dll), else the system's.
std::string winhttp_error_text(DWORD code);

}  // namespace vansig
