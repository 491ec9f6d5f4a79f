// Median time of one drives_list call, and of reading /proc/self/mountinfo once.
// Usage: bench_drives_list CALLS  (prints "OURS_MS BASELINE_MS VOLUMES")
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/command_table.h"
#include "core/context.h"
#include "app/program.h"
#include "core/dispatcher.h"
#include "drives/volumes_linux.h"

using namespace vansig;

// Runs f n times and sorts the times, so that one slow run doesn't shift the result as it would a
// mean. An even n gives the upper of the two middle values: 50 runs take t[25], the 26th smallest.
// n must be at least 1.
template <class F>
double median_ms(int n, F f) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 50;
  auto ctx = make_context_for(std::filesystem::temp_directory_path() / "vansig-bench-drives");
  ctx->volumes = make_linux_volumes({.loop_devices_removable = true});
  Dispatcher d(ctx, build_command_table());
  std::size_t volumes = 0;
  double ours = median_ms(n, [&] {
    auto r = d.call(Call{"drives_list", json{{"removableOnly", false}}, {}, {}, {}});
    // Each run overwrites the count, so the last call's answer is the one printed; a failed call
    // counts as 0.
    volumes = r ? r->value.size() : 0;
  });
  std::size_t bytes = 0;
  double base = median_ms(n, [&] {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream s;
    s << in.rdbuf();
    // The sum gives the read a visible use and becomes the exit code: 1 when no run read anything.
    bytes += s.str().size();
  });
  std::printf("%.3f %.3f %zu\n", ours, base, volumes);
  return bytes == 0;
}
