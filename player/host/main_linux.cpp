// vansig-player: a full-screen window playing the show from a card or the cloud service.
// vansig-player [--data DIR] [--play PATH] [--windowed] [--service URL] [--staff-code DIGITS] [--version]
// vansig-player --session | --setup-box [USER]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/version.h"
#include "drives/volumes.h"
#include "player/host/box_session_linux.h"
#include "player/host/cloud_http.h"
#include "player/host/player.h"
#include "player/host/player_window_linux.h"
#include "shell/shell_linux.h"

namespace {

constexpr const char* kUsage =
    "usage: vansig-player [--data DIR] [--play PATH] [--windowed] [--service URL] [--staff-code DIGITS]\n"
    "  --data DIR      where the player keeps its shows (default: the user's data folder)\n"
    "  --play PATH     play a card's root or its VANTOR_SIGNAGE folder as if that card were plugged in\n"
    "  --windowed      a window instead of the full screen\n"
    "  --service URL   the cloud service (https, or http on this machine only)\n"
    "  --staff-code DIGITS  the code of the staff menu until a show brings its own (1 to 12 digits)\n"
    "  --session       start the player's service for this desktop session (what the autostart entry runs)\n"
    "  --setup-box [USER]  as root: USER (or the one running sudo) logs in by itself and plays at start\n";

// Picks the data folder when --data is missing: an absolute XDG_DATA_HOME first, then .local/share
// under HOME, and the working folder when neither variable is usable.
std::filesystem::path default_data() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / vansig::player::kPlayerIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / vansig::player::kPlayerIdentifier;
  return std::filesystem::current_path() / "vansig-player-data";
}

int usage_error(const std::string& what) {
  std::fprintf(stderr, "vansig-player: %s\n%s", what.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vansig;
  if (!std::filesystem::exists("/dev/dri/renderD128")) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  player::PlayerOptions options;
  bool windowed = false;
  if (const char* s = std::getenv("VANSIG_PLAYER_SERVICE"); s && *s) options.service = s;
  if (const char* s = std::getenv("VANSIG_PLAYER_STAFF_CODE"); s && *s) options.staff_code = s;
  // Tests only: "<ms since 1970>x<speed>" runs the player's clock from that time, that many times as fast.
  if (const char* s = std::getenv("VANSIG_PLAYER_FAKE_CLOCK"); s && *s) {
    long long start = 0;
    double speed = 0;
    if (std::sscanf(s, "%lldx%lf", &start, &speed) != 2 || start <= 0 || !(speed >= 1 && speed <= 1000))
      return usage_error("VANSIG_PLAYER_FAKE_CLOCK must be <ms since 1970>x<speed 1 to 1000>");
    options.fake_clock = player::PlayerOptions::FakeClock{start, speed};
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--setup-box") {
      return player::run_setup_box(argc, argv, i + 1);
    } else if (a == "--session") {
      // The service starts the player and starts it again; without one, this process plays.
      if (player::start_session_service()) return 0;
    } else if (a == "--version") {
      std::printf("%s\n", std::string(program_version()).c_str());
      return 0;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--windowed") {
      windowed = true;
    } else if (a == "--data") {
      if (!value(v)) return usage_error("--data needs a folder");
      options.data = v;
    } else if (a == "--play") {
      if (!value(v)) return usage_error("--play needs a card's folder");
      options.play = std::filesystem::absolute(v);
    } else if (a == "--staff-code") {
      if (!value(v)) return usage_error("--staff-code needs digits");
      options.staff_code = v;
    } else if (a == "--service") {
      if (!value(v)) return usage_error("--service needs an address");
      options.service = v;
    } else {
      return usage_error("unknown option " + a);
    }
  }
  // The keypad has digits only: any other code could never be typed.
  if (options.staff_code.empty() || options.staff_code.size() > 12 ||
      options.staff_code.find_first_not_of("0123456789") != std::string::npos)
    return usage_error("the staff code must be 1 to 12 digits");
  if (!player::is_allowed_service_url(options.service))
    return usage_error("the service must be an https address (or http on this machine)");
  while (!options.service.empty() && options.service.back() == '/') options.service.pop_back();
  if (options.data.empty()) options.data = default_data();
  std::error_code ec;
  std::filesystem::create_directories(options.data, ec);
  if (ec) return usage_error("cannot use the data folder " + options.data.string() + ": " + ec.message());
  options.data = std::filesystem::absolute(options.data).lexically_normal();
  if (options.play && !player::find_show_folder(*options.play))
    return usage_error("no show folder at " + options.play->string());

  g_set_prgname(player::kPlayerIdentifier);
  g_set_application_name(player::kPlayerName);
  return player::run_player_window(std::move(options), windowed);
}
