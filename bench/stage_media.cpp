// Times stage_media of one large library file: as a hard link, and as a copy onto another file system.
// Usage: bench_stage_media DATA_DIR LIBRARY_FILE RUNS  -> prints the median milliseconds of the runs.
// Every run places the file under the same name, so each replaces the one before.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "app/program.h"
#include "core/dispatcher.h"

using namespace vansig;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DATA_DIR LIBRARY_FILE RUNS\n", argv[0]);
    return 2;
  }
  Dispatcher dispatcher(make_context_for(argv[1]), build_command_table());
  Call begin;
  begin.name = "stage_begin";
  begin.args = json::object();
  auto stage = dispatcher.call(begin);
  if (!stage) {
    std::fprintf(stderr, "%s\n", stage.error().c_str());
    return 1;
  }
  std::vector<double> ms;
  for (int i = 0, runs = std::stoi(argv[3]); i < runs; ++i) {
    Call c;
    c.name = "stage_media";
    c.args = json{{"stage", stage->value}, {"name", "010.mp4"}, {"file", argv[2]}};
    auto t0 = std::chrono::steady_clock::now();
    auto r = dispatcher.call(std::move(c));
    auto t1 = std::chrono::steady_clock::now();
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.3f\n", ms[ms.size() / 2]);
}
