#pragma once
// The few checks the service's small C++ tests make: each failure is printed and counted.
#include <cstdio>

namespace vansig::cloud::testing {

inline int failures = 0;

inline void expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

}  // namespace vansig::cloud::testing
