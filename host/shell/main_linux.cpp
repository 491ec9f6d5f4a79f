// Start-up: one copy per user, the data folder, then the main window with the studio in it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "app/program.h"
#include "core/cloud_origin.h"
#include "core/data_folder.h"
#include "core/version.h"
#include "shell/loopback_window_linux.h"
#include "shell/shell_linux.h"
#include "shell/startup_trace_linux.h"
#include "shell/update_linux.h"
#include "storage/library.h"
#include "storage/library_sweep.h"
#include "storage/state_store.h"
#include "update/version.h"

namespace vansig {

namespace {

std::filesystem::path user_dir(const char* base) { return std::filesystem::path(base) / kAppIdentifier; }

// Runs before the first command is answered; nothing here may stop the start.
void set_up(Shell& shell) {
  trace_startup("activated");
  auto data = shell.ctx->data_folder();
  shell.scope.add(data);
  shell.scope.add(user_dir(g_get_user_data_dir()));
  shell.scope.add(user_dir(g_get_user_config_dir()));
  trace_startup("data folder ready");
  shell.ctx->state->load_ahead(data, shell.ctx->clock);
  if (shell.ctx->cloud_origin) shell.ctx->cloud_origin->load(data);
  sweep_stale_parts(data / "library", *shell.ctx->clock);
  trace_startup("stale parts swept");
  // Reads the whole project: beside the start, not in its way.
  std::thread([data, clock = shell.ctx->clock] { sweep_unnamed_content(data, *clock); }).detach();
}

// Off screen for unattended runs: X11 lets a client place its window. Wayland gives clients no
// say in where a window goes, so there the move does nothing and the window stays where it is.
void move_offscreen(Shell& shell) {
  if (!g_getenv("VANSIG_STUDIO_OFFSCREEN")) return;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(shell.window));
  gtk_window_move(shell.window, -20000 / scale, -20000 / scale);  // physical pixels
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vansig-studio");
  Version v = parse_version(program_version()).value_or(Version{{0}});
  webkit_application_info_set_version(info, v.part(0), v.part(1), v.part(2));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                     return static_cast<Shell*>(d)->view;
                   }), &shell);
}

void on_activate(GtkApplication* app, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.loopback) return;  // the browser's window is its own to bring forward
  if (shell.window) {
    // A second start: bring the one window back rather than opening another.
    gtk_window_deiconify(shell.window);
    gtk_window_present(shell.window);
    return;
  }
  shell.app = app;
  set_up(shell);
  if (shell.use_loopback) {
    if (!open_loopback_window(shell)) {
      shell.window_failed = true;
      g_application_quit(G_APPLICATION(app));
    }
    return;
  }

  std::string cache = (user_dir(g_get_user_cache_dir()) / "webview").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", (cache + "/data").c_str(), "base-cache-directory", (cache + "/cache").c_str(), nullptr);
  shell.context = webkit_web_context_new_with_website_data_manager(data_manager);
  trace_startup("web context made");
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(shell.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(shell.context, TRUE);
    g_signal_connect(shell.context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  register_schemes(shell);
  trace_startup("schemes registered");
  create_main_window(shell);
  move_offscreen(shell);
}

}  // namespace

}  // namespace vansig

int main(int argc, char** argv) {
  using namespace vansig;
  trace_startup("main");
  // Without a GPU render node (a virtual display, a bare VM) the DMA-BUF renderer shows an empty
  // window; the older path draws the page.
  if (!std::filesystem::exists("/dev/dri/renderD128")) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", std::string(program_version()).c_str());
    return 0;
  }
  Shell shell;
  // Our own flag; GApplication would refuse it as unknown.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const bool ours = std::strcmp(argv[i], "--automation") == 0 || std::strcmp(argv[i], "--loopback") == 0;
    if (std::strcmp(argv[i], "--automation") == 0) shell.automation = true;
    if (std::strcmp(argv[i], "--loopback") == 0) shell.use_loopback = true;
    if (!ours) args.push_back(argv[i]);
    if (i > 0 && std::strcmp(argv[i], "--automation") != 0) shell.args.push_back(argv[i]);
  }
  args.push_back(nullptr);

  g_set_prgname(kAppIdentifier);
  g_set_application_name(kProductName);
  shell.ctx = make_app_context();
  trace_startup("app context made");
  shell.dispatcher = std::make_unique<Dispatcher>(shell.ctx, build_command_table());
  if (!data_folder_overridden()) shell.update = make_update_facility();
  trace_startup("commands ready");

  GtkApplication* app = gtk_application_new(kAppIdentifier, G_APPLICATION_DEFAULT_FLAGS);
  if (!app) {
    std::fputs("error while running Vantor Redavez Studio\n", stderr);
    return 1;
  }
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &shell);
  trace_startup("application made");
  int status = g_application_run(G_APPLICATION(app), static_cast<int>(args.size()) - 1, args.data());
  if (status == 0 && shell.window_failed) status = 1;
  if (status != 0) std::fputs("error while running Vantor Redavez Studio\n", stderr);
  if (!shell.restart_into.empty()) restart_program(G_APPLICATION(app), shell.restart_into, shell.args);
  g_object_unref(app);
  shell.loopback.reset();    // no call comes in once the server is gone
  shell.dispatcher.reset();  // waits for running tasks before the context goes
  return status;
}
