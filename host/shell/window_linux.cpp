// The main window: its web view, what the view may navigate to, and files dropped on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>


#include "core/data_folder.h"
#include "core/transport_policy.h"
#include "shell/shell_linux.h"
#include "shell/startup_trace_linux.h"

namespace vansig {

namespace {

constexpr int kWidth = 1360, kHeight = 860, kMinWidth = 1080, kMinHeight = 680;
constexpr GdkRGBA kBackground{0x0F / 255.0, 0x11 / 255.0, 0x13 / 255.0, 1.0};

bool is_studio_address(const char* uri) {
  std::string prefix = std::string(kAppOrigin) + "/";
  return uri && (std::strncmp(uri, prefix.c_str(), prefix.size()) == 0 || std::strcmp(uri, "about:blank") == 0 ||
                 std::strcmp(uri, "about:srcdoc") == 0);
}

void open_outside(const char* uri) {
  if (!uri) return;
  gchar* scheme = g_uri_parse_scheme(uri);
  bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https") || g_str_equal(scheme, "mailto"));
  g_free(scheme);
  if (web) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

// The view never leaves the studio; links and new windows go to the system's browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_studio_address(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (webkit_navigation_action_is_user_gesture(action) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    open_outside(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  open_outside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

// Files dragged in from outside the program: the page learns their full paths; WebKit never
// sees them, so a drop can never navigate the view. Drags inside the page stay WebKit's.
bool is_file_drag(GtkWidget* widget, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  return gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE &&
         g_list_find_custom(gdk_drag_context_list_targets(context), gdk_atom_intern_static_string("text/uri-list"),
                            [](gconstpointer a, gconstpointer b) { return a == b ? 0 : 1; });
}

void tell_page(WebKitWebView* view, const ordered_json& event) {
  post_script_to_page(view, "window.__vansigDrop&&window.__vansigDrop(" +
                                event.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + ")");
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(widget, context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  tell_page(WEBKIT_WEB_VIEW(widget), {{"type", "over"}});
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (!is_file_drag(widget, context)) return;
  tell_page(WEBKIT_WEB_VIEW(widget), {{"type", "leave"}});
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(widget, context)) return FALSE;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer) {
  if (!is_file_drag(widget, context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  ordered_json paths = ordered_json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u)
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(path);
        g_free(path);
      }
    g_strfreev(uris);
  }
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  tell_page(WEBKIT_WEB_VIEW(widget), {{"type", "drop"}, {"paths", paths}});
}

// Under VANSIG_STARTUP_TRACE: when the page starts loading, is committed and has loaded.
void trace_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static constexpr const char* kNames[] = {"page load started", "page load redirected", "page load committed",
                                           "page load finished"};
  trace_startup(kNames[event]);
}

// Closing waits for the page to save what the user did last (its saves wait half a second after a
// change), but never longer than this: a page that hangs must not keep the window open.
constexpr guint kLeaveLimitMs = 3000;

struct Leaving {
  GtkWidget* window;
  guint limit = 0;
  bool finished = false;
};

void close_now(Leaving* leaving) {
  if (leaving->finished) return;
  leaving->finished = true;
  if (leaving->limit) g_source_remove(leaving->limit);
  leaving->limit = 0;
  gtk_widget_destroy(leaving->window);
}

// Asks the page to save, then closes the window. Both the window's close button and a page (or the
// test driver) that closes the view come through here; a second request while the first waits
// changes nothing.
void leave_then_close(GtkWidget* window, WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(window), "vansig-leaving")) return;
  auto* leaving = new Leaving{window};
  g_object_set_data_full(G_OBJECT(window), "vansig-leaving", leaving, [](gpointer p) {
    auto* l = static_cast<Leaving*>(p);
    if (l->limit) g_source_remove(l->limit);
    l->limit = 0;
    delete l;
  });
  leaving->limit = g_timeout_add(kLeaveLimitMs, [](gpointer p) -> gboolean {
    auto* l = static_cast<Leaving*>(p);
    l->limit = 0;
    close_now(l);
    return G_SOURCE_REMOVE;
  }, leaving);
  g_object_ref(window);
  webkit_web_view_call_async_javascript_function(
      view, "if (window.__vansigLeave) await window.__vansigLeave(); return true;", -1, nullptr, nullptr, nullptr,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GtkWidget* window = static_cast<GtkWidget*>(data);
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) g_object_unref(value);
        if (auto* l = static_cast<Leaving*>(g_object_get_data(G_OBJECT(window), "vansig-leaving"))) close_now(l);
        g_object_unref(window);
      },
      window);
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer view) {
  leave_then_close(window, WEBKIT_WEB_VIEW(view));
  return TRUE;  // the window goes once the page has saved
}

}  // namespace

void create_main_window(Shell& shell) {
  GtkWidget* window = gtk_application_window_new(shell.app);
  shell.window = GTK_WINDOW(window);
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(shell.window, kProductName);
  gtk_window_set_default_size(shell.window, kWidth, kHeight);
  gtk_window_set_position(shell.window, GTK_WIN_POS_CENTER);

  // The window and the view share the page's background, so nothing flashes white while loading.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #0F1113; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  trace_startup("window made");
  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                            "is-controlled-by-automation", shell.automation, nullptr));
  trace_startup("web view made");
  webkit_web_view_set_background_color(shell.view, &kBackground);
  gtk_widget_set_size_request(GTK_WIDGET(shell.view), kMinWidth, kMinHeight);

  set_up_view(shell, "VANSIG_STUDIO_CONSOLE");

  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(shell.view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(shell.view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(shell.view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(shell.view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(shell.view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  // A page that asks to close (window.close) would otherwise leave an empty window.
  g_signal_connect(shell.view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer window) {
                     leave_then_close(GTK_WIDGET(window), view);
                   }), window);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), shell.view);

  if (startup_tracing()) g_signal_connect(shell.view, "load-changed", G_CALLBACK(trace_load), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  webkit_web_view_load_uri(shell.view, (std::string(kAppOrigin) + "/index.html").c_str());
  trace_startup("page load asked");
  gtk_widget_show_all(window);
  trace_startup("window shown");
}

}  // namespace vansig
