/*
 * Hands out the version macro, which the build must define as a string.
 */
#include "core/version.h"

#ifndef VANSIG_VERSION
#error "VANSIG_VERSION comes from the build (CMake's project version)"
#endif

namespace vansig {

std::string_view program_version() { return VANSIG_VERSION; }

}  // namespace vansig
