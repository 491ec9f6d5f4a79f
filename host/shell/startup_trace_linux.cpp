#include "shell/startup_trace_linux.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "common/file.h"

namespace vansig {

namespace {

// Seconds since the kernel started this process, so time spent loading libraries counts too.
double seconds_since_process_start() {
  static const double start = [] {
    double boot_ticks = 0;
    if (auto stat = read_whole_file("/proc/self/stat")) {
      // Field 22 (start time in clock ticks since boot) comes after the parenthesised name.
      const char* p = std::strrchr(stat->c_str(), ')');
      for (int field = 2; p && field < 22; ++field) p = std::strchr(p + 1, ' ');
      if (p) boot_ticks = std::strtod(p + 1, nullptr);
    }
    return boot_ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }();
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - start;
}

}  // namespace

bool startup_tracing() {
  static const bool on = [] {
    const char* v = std::getenv("VANSIG_STARTUP_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

void trace_startup(const char* what) {
  if (startup_tracing()) std::fprintf(stderr, "startup: %7.1f ms %s\n", seconds_since_process_start() * 1000, what);
}

}  // namespace vansig
