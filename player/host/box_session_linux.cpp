#include "player/host/box_session_linux.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vansig::player {

namespace {

constexpr const char* kServiceName = "vansig-player.service";

// Runs a program to its end, its output dropped; true when it ended well.
bool run_quietly(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  gboolean ran = g_spawn_sync(nullptr, args.data(), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, nullptr, nullptr, &status, &error);
  if (!ran) {
    g_clear_error(&error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

bool start_session_service() {
  // The service manager started before the desktop: it learns where the display is.
  std::vector<std::string> import{"systemctl", "--user", "import-environment"};
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"})
    if (g_getenv(name)) import.emplace_back(name);
  // Without a display there is nothing to hand over (and no names would import everything).
  if (import.size() == 3 || !run_quietly(import)) return false;
  return run_quietly({"systemctl", "--user", "start", kServiceName});
}

void keep_screen_awake(GtkApplication* app, GtkWindow* window) {
  // The desktop's own idle inhibition (Wayland compositors, screen savers that listen on D-Bus).
  gtk_application_inhibit(app, window, GtkApplicationInhibitFlags(GTK_APPLICATION_INHIBIT_IDLE),
                          "Playing the show on this screen");
#ifdef GDK_WINDOWING_X11
  // An X server blanks and powers the display down on its own timers, which no inhibition reaches.
  // Two calls: xset changes nothing at all when one option fails (a server without DPMS).
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
    const char* blanking[] = {"xset", "s", "off", "s", "noblank", nullptr};
    const char* power[] = {"xset", "-dpms", nullptr};
    for (const char** argv : {blanking, power}) {
      GError* error = nullptr;
      if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                         GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, &error)) {
        std::fprintf(stderr, "vansig-player: could not turn off screen blanking: %s\n", error->message);
        g_clear_error(&error);
        break;
      }
    }
  }
#endif
}

int run_setup_box(int argc, char** argv, int first) {
  // Installed beside the program: /usr/bin/vansig-player and /usr/libexec/vantor-redavez-player/.
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto helper = self.parent_path().parent_path() / "libexec" / "vantor-redavez-player" / "setup-box";
  if (ec || !std::filesystem::exists(helper)) {
    std::fprintf(stderr,
                 "vansig-player: --setup-box works with the installed package only (its helper %s is missing).\n",
                 helper.c_str());
    return 1;
  }
  std::vector<char*> args{const_cast<char*>(helper.c_str())};
  for (int i = first; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(helper.c_str(), args.data());
  std::perror("vansig-player: could not start the box set-up");
  return 1;
}

}  // namespace vansig::player
