// Times card_write of the files in a folder onto a card under Windows (or Wine), as the studio
// would call it. Usage: bench_card_write_win DATA_DIR SHOW_DIR DRIVE  (prints milliseconds)
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/program.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "drives/volumes_win.h"

using namespace vansig;
namespace fs = std::filesystem;

// Prepares a stage and then times one command, both through the same dispatcher. stage_begin
// answers the name of a folder under DATA_DIR/stage, the files of SHOW_DIR go in there, and
// card_write gets that name with the drive and its serial. Only the card_write call is timed.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_card_write_win DATA_DIR SHOW_DIR DRIVE\n");
    return 2;
  }
  auto ctx = make_context_for(argv[1]);
  ctx->volumes = make_windows_volumes();
  Dispatcher d(ctx, build_command_table());
  auto begun = d.call(Call{"stage_begin", json::object(), {}, {}, {}});
  if (!begun) return std::fprintf(stderr, "%s\n", begun.error().c_str()), 1;
  const fs::path stage = fs::path(argv[1]) / "stage" / begun->value.get<std::string>();
  for (auto& e : fs::directory_iterator(argv[2])) {
    std::error_code ec;
    // A hard link spares copying the data; where it fails, as across two volumes, the file is
    // copied, and a failed copy throws.
    fs::create_hard_link(e.path(), stage / e.path().filename(), ec);
    if (ec) fs::copy_file(e.path(), stage / e.path().filename());
  }
  // Stays 0 when no volume's letter equals DRIVE or its info cannot be read; card_write is called
  // all the same.
  std::uint32_t serial = 0;
  for (auto& v : ctx->volumes->volumes())
    if (v.letter == argv[3])
      if (auto info = ctx->volumes->info(v)) serial = info->serial;

  Call call{"card_write", json{{"stage", begun->value}, {"drive", argv[3]}, {"serial", serial}}, {}, {},
            [](const ordered_json&) {}};
  auto t0 = std::chrono::steady_clock::now();
  auto r = d.call(std::move(call));
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!r) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  std::printf("%.1f\n", ms);
  return 0;
}
