#pragma once
// The GTK shell's shared state: one window, one web view, the dispatcher behind the ipc scheme.
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/dispatcher.h"
#include "core/web_paths.h"
#include "shell/ipc_queue_linux.h"
#include "shell/media_server_linux.h"
#include "update/update_facility.h"

namespace vansig {

class LoopbackServer;

struct Shell {
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  bool automation = false;  // WebDriver may drive the view (only with --automation)
  bool studio_facilities = true;  // file choosers, links and updates: the studio's, not a screen's
  std::shared_ptr<Context> ctx;
  std::unique_ptr<Dispatcher> dispatcher;
  AssetScope scope;
  std::unique_ptr<IpcQueue> ipc;
  std::unique_ptr<MediaServer> media;  // null when no loopback port could be had
  std::string content_media_origin;  // the media server's origin for the content policy, "" without one
  std::shared_ptr<UpdateFacility> update;  // absent when VANSIG_STUDIO_DATA is set
  std::vector<std::string> args;           // the program's own arguments, for a restart
  std::filesystem::path restart_into;      // set once an update is installed: started after the window closes
  bool use_loopback = false;                // --loopback: a browser window on the loopback server
  bool window_failed = false;               // the window could not be opened at all
  std::shared_ptr<LoopbackServer> loopback;  // shared: the player's build knows nothing of it
};

// app://, asset:// and ipc:// on the web view's context.
void register_schemes(Shell&);

// The main window with its web view, navigation rules and file drops.
void create_main_window(Shell&);

// The web view's settings (console to stdout when `console_variable` is set) and the media
// server's address for the page.
void set_up_view(Shell& shell, const char* console_variable);

// Runs JavaScript in the page from the main loop; `done` runs once WebKit has delivered it.
void post_script_to_page(WebKitWebView* view, const std::string& script, std::function<void()> done = {});

}  // namespace vansig
