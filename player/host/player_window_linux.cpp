/*
 * Runs the player as a GTK program around a single WebKit view. run_player_window builds the
 * player, its command table and the dispatcher, then hands control to GTK's main loop; on_activate
 * builds the window and page once GTK is ready and starts the player's threads last. A PlayerApp
 * on run_player_window's stack ties the two together, and callbacks hold plain references to it,
 * so it has to outlive the loop. After the loop the player is stopped first, then the dispatcher
 * goes.
 */
#include "player/host/player_window_linux.h"

#include <atomic>
#include <cstring>

#include "core/transport_policy.h"
#include "player/host/box_session_linux.h"
#include "player/host/view_picture_linux.h"
#include "shell/shell_linux.h"

namespace vansig::player {

namespace {

constexpr GdkRGBA kBlack{0, 0, 0, 1};

struct PlayerApp {
  Shell shell;
  std::shared_ptr<Player> player;
  PlayerOptions options;
  bool windowed = false;
  // Atomic because on_quit may set it from a thread other than GTK's.
  std::atomic<bool> closed_by_staff{false};
};

// The view stays on the playing page; nothing on a screen opens anything else.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The slash closes the origin: without it, an address whose host merely begins with the same
    // letters would match too.
    std::string prefix = std::string(kAppOrigin) + "/";
    if (uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // Requests for a new window end here even when they name the player's own page.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A web process that dies (out of memory after days of playing) is started again with the page.
void on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  // The second's wait keeps a page that dies at once from being reloaded in a tight loop.
  // G_SOURCE_REMOVE makes the timer fire once; another crash sets a new one.
  g_timeout_add_seconds(1, [](gpointer v) -> gboolean {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(v), (std::string(kAppOrigin) + "/index.html").c_str());
    return G_SOURCE_REMOVE;
  }, view);
}

void on_activate(GtkApplication* gtk_app, gpointer data) {
  auto& app = *static_cast<PlayerApp*>(data);
  Shell& shell = app.shell;
  // GTK may send "activate" more than once; the first window stays the only one.
  if (shell.window) return;
  shell.app = gtk_app;
  // The page reads show folders only; the screen's secret beside them stays out of its reach.
  std::error_code ec;
  // The error goes into ec, so a folder that cannot be made does not throw out of a GTK callback.
  std::filesystem::create_directories(app.options.data / "shows", ec);
  shell.scope.add(app.options.data / "shows");

  std::string cache = (app.options.data / "webview").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", (cache + "/data").c_str(), "base-cache-directory", (cache + "/cache").c_str(), nullptr);
  shell.context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The context holds its own reference to the manager, so the local one is given up here.
  g_object_unref(data_manager);
  // This cache model keeps WebKit's memory use lowest, which matters for a page that stays open
  // for days.
  webkit_web_context_set_cache_model(shell.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_schemes(shell);

  GtkWidget* window = gtk_application_window_new(gtk_app);
  shell.window = GTK_WINDOW(window);
  gtk_window_set_title(shell.window, kPlayerName);
  gtk_window_set_default_size(shell.window, 1280, 720);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context, nullptr));
  // WebKit paints white until a page draws; black here and on the window avoids a bright flash
  // while loading.
  webkit_web_view_set_background_color(shell.view, &kBlack);
  set_up_view(shell, "VANSIG_PLAYER_CONSOLE");
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(on_crashed), nullptr);
  // No right-click menu on a screen.
  g_signal_connect(shell.view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                              WebKitHitTestResult*, gpointer) -> gboolean {
                     return TRUE;
                   }), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  webkit_web_view_load_uri(shell.view, (std::string(kAppOrigin) + "/index.html").c_str());
  if (!app.windowed) gtk_window_fullscreen(shell.window);
  gtk_widget_show_all(window);
  // The GdkWindow exists only once the widget is realized, so the pointer can be hidden only after
  // gtk_widget_show_all.
  if (!app.windowed)
    if (GdkWindow* gdk = gtk_widget_get_window(window))
      if (GdkCursor* none = gdk_cursor_new_for_display(gdk_window_get_display(gdk), GDK_BLANK_CURSOR)) {
        gdk_window_set_cursor(gdk, none);
        g_object_unref(none);
      }
  keep_screen_awake(gtk_app, shell.window);
  // GTK widgets may be touched only on the main thread, so the destroy is passed to the default
  // main context. Losing its last window ends the application's loop, and run_player_window goes
  // on from there.
  app.player->on_quit = [window, &app] {
    app.closed_by_staff = true;
    g_main_context_invoke(nullptr, [](gpointer w) -> gboolean {
      gtk_widget_destroy(GTK_WIDGET(w));
      return G_SOURCE_REMOVE;
    }, window);
  };
  // Set before start(), because the picture thread may call it as soon as it runs.
  app.player->take_picture = view_picture_taker(shell.view);
  app.player->start();
}

}  // namespace

int run_player_window(PlayerOptions options, bool windowed) {
  PlayerApp app;
  app.options = options;
  app.windowed = windowed;
  app.player = std::make_shared<Player>(options, make_platform_volumes());
  CommandTable table;
  add_player_commands(table, app.player);
  app.shell.ctx = std::make_shared<Context>();
  app.shell.ctx->data_folder = [data = options.data] { return data; };
  app.shell.ctx->clock = std::make_shared<SystemClock>();
  app.shell.dispatcher = std::make_unique<Dispatcher>(app.shell.ctx, std::move(table), 2);
  app.shell.studio_facilities = false;

  // Several players on one machine (tests, a wall of screens) each run on their own.
  GtkApplication* gtk_app = gtk_application_new(kPlayerIdentifier, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(gtk_app, "activate", G_CALLBACK(on_activate), &app);
  // GTK gets a made-up argument list with just a program name, so it never tries to parse the
  // process's own options.
  char* args[] = {const_cast<char*>("vansig-player"), nullptr};
  int status = g_application_run(G_APPLICATION(gtk_app), 1, args);
  app.player->stop();
  g_object_unref(gtk_app);
  app.shell.dispatcher.reset();
  // A close by staff gets its own status, so the caller can tell it from the loop ending in
  // another way.
  return app.closed_by_staff ? kClosedByStaffStatus : status;
}

}  // namespace vansig::player
