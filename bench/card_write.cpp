// Times card_write of the files in a folder onto a mounted card, as the studio would call it.
// Usage: bench_card_write DATA_DIR SHOW_DIR CARD_ROOT  (prints milliseconds)
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/command_table.h"
#include "core/context.h"
#include "app/program.h"
#include "core/dispatcher.h"
#include "drives/volumes_linux.h"

using namespace vansig;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_card_write DATA_DIR SHOW_DIR CARD_ROOT\n");
    return 2;
  }
  // The context is shared with the dispatcher and read again below to find the card. Its volumes
  // are replaced before any command runs, with loop devices counted as removable.
  auto ctx = make_context_for(argv[1]);
  ctx->volumes = make_linux_volumes({.loop_devices_removable = true});
  Dispatcher d(ctx, build_command_table());
  auto begun = d.call(Call{"stage_begin", json::object(), {}, {}, {}});
  if (!begun) return std::fprintf(stderr, "%s\n", begun.error().c_str()), 1;
  std::string id = begun->value.get<std::string>();
  // Linking keeps this preparation from copying the show, but hard links need SHOW_DIR and
  // DATA_DIR on one file system. Across two, create_hard_link throws and the run ends.
  for (auto& e : fs::directory_iterator(argv[2]))
    fs::create_hard_link(e.path(), fs::path(argv[1]) / "stage" / id / e.path().filename());
  // card_write takes a drive letter, so the mount path is looked up first. Paths compare by their
  // parts, not on disk: /mnt/card/ doesn't equal /mnt/card.
  std::string letter;
  for (auto& v : ctx->volumes->volumes())
    if (v.root == fs::path(argv[3])) letter = v.letter;
  if (letter.empty()) return std::fprintf(stderr, "the card is not listed\n"), 1;

  Call call{"card_write", json{{"stage", id}, {"drive", letter}}, {}, {}, [](const ordered_json&) {}};
  auto t0 = std::chrono::steady_clock::now();
  auto r = d.call(std::move(call));
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!r) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  std::printf("%.1f\n", ms);
  return 0;
}
