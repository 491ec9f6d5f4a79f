// The baseline for start-up timings: a GTK window of the studio's size with a WebKitGTK view that
// loads an empty page and says on the console when its first frame is drawn, as the studio does.
// VANSIG_STARTUP_TRACE=1 prints the same start-up marks to stderr as the studio.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static const char* kPage =
    "<!doctype html><html><body><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " console.info('empty page: first page drawn after ' + Math.round(performance.now()) + ' ms')));"
    "</script></body></html>";

// Milliseconds since the kernel started this process (field 22 of /proc/self/stat), so that
// loading the libraries counts as it does for the studio.
static double ms_since_process_start(void) {
  static double start = -1;
  if (start < 0) {
    char buf[1024] = {0};
    FILE* f = fopen("/proc/self/stat", "r");
    size_t n = f ? fread(buf, 1, sizeof buf - 1, f) : 0;
    if (f) fclose(f);
    buf[n] = 0;
    const char* p = strrchr(buf, ')');
    for (int field = 2; p && field < 22; ++field) p = strchr(p + 1, ' ');
    start = p ? strtod(p + 1, NULL) / (double)sysconf(_SC_CLK_TCK) : 0;
  }
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return ((double)now.tv_sec + now.tv_nsec / 1e9 - start) * 1000;
}

static void trace(const char* what) {
  const char* on = getenv("VANSIG_STARTUP_TRACE");
  if (on && *on && strcmp(on, "0") != 0) fprintf(stderr, "startup: %7.1f ms %s\n", ms_since_process_start(), what);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  static const char* names[] = {"page load started", "page load redirected", "page load committed", "page load finished"};
  trace(names[event]);
}

static void on_activate(GtkApplication* app, gpointer data) {
  (void)data;
  trace("activated");
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  trace("web view made");
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "about:blank");
  trace("page load asked");
  gtk_widget_show_all(window);
  trace("window shown");
}

int main(int argc, char** argv) {
  trace("main");
  if (!g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS)) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int code = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return code;
}
