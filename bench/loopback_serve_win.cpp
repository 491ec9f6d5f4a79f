// The loopback server as the Windows program serves the studio, over the real command table, for
// bench/ipc-roundtrip-wine.sh. Prints the window's first address, then serves until its standard
// input closes. Usage: bench_loopback_serve_win DATA_DIR
#include <cstdio>
#include <iostream>
#include <string>

#include "app/program.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "loopback/loopback_server.h"

using namespace vansig;

namespace {

// The baseline's file: an empty answer from the same server, past the same checks.
const EmbeddedFile kEmpty{"empty.txt", "text/plain", "", 0};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_loopback_serve_win DATA_DIR\n");
    return 2;
  }
  Dispatcher dispatcher(make_context_for(argv[1]), build_command_table());
  AssetScope scope;
  LoopbackSite site;
  site.find_file = [](std::string_view path) { return path == kEmpty.path ? &kEmpty : nullptr; };
  site.content_policy = [](std::string_view own) { return "default-src 'self'; connect-src " + std::string(own); };
  site.run_call = [&dispatcher](Call call, std::function<void(Answer)> reply) {
    dispatcher.dispatch(std::move(call), std::move(reply));
  };
  site.scope = &scope;
  LoopbackServer server(std::move(site));
  if (auto started = server.start(); !started) return std::fprintf(stderr, "%s\n", started.error().c_str()), 1;
  std::printf("%s\n", server.open_address().c_str());
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
