#pragma once
#include <string_view>

namespace vansig {

// The program's version text ("1.2.4"), set by the build from CMake's project version.
std::string_view program_version();

}  // namespace vansig
