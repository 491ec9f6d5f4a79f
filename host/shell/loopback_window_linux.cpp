// The studio in a browser window in app mode, served by the loopback server, in place of the
// WebKitGTK window (--loopback): the way the Windows program shows it, run here so that the real
// host can be driven through that path.
#include "shell/loopback_window_linux.h"

#include <cstdio>

#include "core/cloud_origin.h"
#include "core/transport_policy.h"
#include "loopback/app_window.h"
#include "loopback/loopback_server.h"
#include "shell/embedded_files.h"
#include "shell/platform_commands_linux.h"
#include "shell/shell_linux.h"

namespace vansig {

namespace {

// Once the window is gone, the program waits for the page's last save to be answered: no request
// in hand and none for this long, but never longer than the limit.
constexpr auto kQuietAfterClose = std::chrono::milliseconds(300);
constexpr guint kCloseLimitMs = 5000;

struct PlatformJob {
  Shell* shell;
  Call call;
  std::function<void(Answer)> reply;
};

// File dialogs and links belong to the main loop; the server's thread hands them over.
void run_on_main_loop(Shell& shell, Call call, std::function<void(Answer)> reply) {
  g_main_context_invoke(nullptr, [](gpointer p) -> gboolean {
    std::unique_ptr<PlatformJob> job(static_cast<PlatformJob*>(p));
    run_platform_command(*job->shell, job->call, job->reply);
    return G_SOURCE_REMOVE;
  }, new PlatformJob{&shell, std::move(call), std::move(reply)});
}

std::string browser_program() {
  if (const char* chosen = g_getenv("VANSIG_STUDIO_BROWSER"); chosen && *chosen) return chosen;
  for (const char* name : {"chromium", "chromium-browser", "google-chrome", "microsoft-edge"})
    if (gchar* found = g_find_program_in_path(name)) {
      std::string path = found;
      g_free(found);
      return path;
    }
  return {};
}

struct Closing {
  Shell* shell;
  gint64 started;
};

void end_when_quiet(Shell& shell) {
  auto* closing = new Closing{&shell, g_get_monotonic_time()};
  g_timeout_add_full(G_PRIORITY_DEFAULT, 50, [](gpointer p) -> gboolean {
    auto* c = static_cast<Closing*>(p);
    const bool late = g_get_monotonic_time() - c->started > gint64(kCloseLimitMs) * 1000;
    if (!late && c->shell->loopback && !c->shell->loopback->quiet_for(kQuietAfterClose)) return G_SOURCE_CONTINUE;
    g_application_release(G_APPLICATION(c->shell->app));
    return G_SOURCE_REMOVE;
  }, closing, [](gpointer p) { delete static_cast<Closing*>(p); });
}

}  // namespace

bool open_loopback_window(Shell& shell) {
  LoopbackSite site;
  site.find_file = find_embedded_file;
  auto cloud = shell.ctx->cloud_origin;
  site.content_policy = [cloud](std::string_view own) {
    return studio_content_policy(own, cloud ? cloud->get() : std::string());
  };
  site.scope = &shell.scope;
  site.run_call = [&shell](Call call, std::function<void(Answer)> reply) {
    if (call.name.starts_with("shell_")) return run_on_main_loop(shell, std::move(call), std::move(reply));
    shell.dispatcher->dispatch(std::move(call), std::move(reply));
  };
  shell.loopback = std::make_shared<LoopbackServer>(std::move(site));
  if (auto started = shell.loopback->start(); !started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return false;
  }

  const std::string program = browser_program();
  if (program.empty()) {
    std::fputs("No browser was found to show the studio in (set VANSIG_STUDIO_BROWSER).\n", stderr);
    return false;
  }
  std::vector<std::string> args{program};
  for (auto& a : app_window_arguments(shell.loopback->open_address(), app_window_profile(shell.ctx->data_folder())))
    args.push_back(std::move(a));
  // Tests add their own (a debugging port, no sandbox when run as root).
  if (const char* extra = g_getenv("VANSIG_STUDIO_BROWSER_ARGS")) {
    gchar** parts = nullptr;
    if (g_shell_parse_argv(extra, nullptr, &parts, nullptr)) {
      for (gchar** p = parts; *p; ++p) args.emplace_back(*p);
      g_strfreev(parts);
    }
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid, &error)) {
    std::fprintf(stderr, "The browser could not be started: %s\n", error ? error->message : "unknown reason");
    g_clear_error(&error);
    return false;
  }
  // The program lives as long as its window: the browser it started for it.
  g_application_hold(G_APPLICATION(shell.app));
  g_child_watch_add(pid, [](GPid child, gint, gpointer data) {
    g_spawn_close_pid(child);
    end_when_quiet(*static_cast<Shell*>(data));
  }, &shell);
  return true;
}

}  // namespace vansig
