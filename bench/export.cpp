// Times export_folder of one staged show.
// Usage: bench_export DATA_DIR TARGET_DIR RUNS FILE...  -> stages the library FILEs (as 001.ext, 002.ext, ...),
// exports the stage RUNS times into TARGET_DIR and prints the median milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "app/program.h"
#include "core/dispatcher.h"

using namespace vansig;

namespace {
Call json_call(std::string name, json args) {
  Call c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

// Numbers a file and keeps its extension, dot included: 3 and clip.mp4 give 003.mp4, and a file
// without an extension becomes just 003. The buffer holds seven digits and the closing null.
std::string slide_name(int i, const std::filesystem::path& file) {
  char n[8];
  std::snprintf(n, sizeof n, "%03d", i);
  return n + file.extension().string();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s DATA_DIR TARGET_DIR RUNS FILE...\n", argv[0]);
    return 2;
  }
  Dispatcher dispatcher(make_context_for(argv[1]), build_command_table());
  auto stage = dispatcher.call(json_call("stage_begin", json::object()));
  if (!stage) return std::fprintf(stderr, "%s\n", stage.error().c_str()), 1;
  // The files start at argv[4], so i - 3 numbers the first one 1. One failed file ends the run
  // before anything is timed.
  for (int i = 4; i < argc; ++i) {
    auto r = dispatcher.call(json_call(
        "stage_media", {{"stage", stage->value}, {"name", slide_name(i - 3, argv[i])}, {"file", argv[i]}}));
    if (!r) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  }
  auto r = dispatcher.call(json_call("stage_text", {{"stage", stage->value}, {"name", "settings.json"}, {"text", "{}"}}));
  if (!r) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;

  std::vector<double> ms;
  // Staging is done once, outside the clock. Every run exports the same stage into the same
  // folder, so from the second run on the target already holds the export before it.
  for (int run = 0, runs = std::stoi(argv[3]); run < runs; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    auto e = dispatcher.call(json_call("export_folder", {{"stage", stage->value}, {"dir", argv[2]}}));
    auto t1 = std::chrono::steady_clock::now();
    if (!e) return std::fprintf(stderr, "%s\n", e.error().c_str()), 1;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // With 5 runs this is ms[2], the true middle; with 4 it's also ms[2], the upper of the two
  // middle ones. RUNS must be at least 1.
  std::printf("%.1f\n", ms[ms.size() / 2]);
}
