#pragma once
// std::fopen for a path, on systems whose paths are wide characters too.
#include <cstdio>
#include <filesystem>

namespace vansig {

inline std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  wchar_t wide_mode[8] = {};
  for (int i = 0; i < 7 && mode[i]; ++i) wide_mode[i] = static_cast<wchar_t>(mode[i]);
  return ::_wfopen(path.c_str(), wide_mode);
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace vansig
