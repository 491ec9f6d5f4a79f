// Imports one file into the library of a fresh data folder through the dispatcher and prints
// the wall time and the process's memory: "seconds=S rss_before_kib=B peak_kib=P".
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "app/program.h"
#include "core/dispatcher.h"

using namespace vansig;

namespace {
long status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_import SOURCE DATA_FOLDER\n";
    return 2;
  }
  Dispatcher d(make_context_for(argv[2]), build_command_table());
  Call warm;
  warm.name = "app_info";
  (void)d.call(warm);

  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak from the current size
  const long before = status_kib("VmRSS");
  Call call;
  call.name = "library_import";
  call.args = json{{"path", argv[1]}};
  const auto start = std::chrono::steady_clock::now();
  Answer answer = d.call(std::move(call));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const long peak = status_kib("VmHWM");
  if (!answer) {
    std::cerr << "import failed: " << answer.error() << "\n";
    return 1;
  }
  std::cerr << answer->value.dump() << "\n";
  std::printf("seconds=%.3f rss_before_kib=%ld peak_kib=%ld\n", took.count(), before, peak);
  return 0;
}
