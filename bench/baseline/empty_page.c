// The baseline for start-up timings: a GTK window with a WebKitGTK view that loads an empty page and
// says on the console when its first frame is drawn, as the studio does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char* kPage =
    "<!doctype html><html><body><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " console.info('empty page: first page drawn after ' + Math.round(performance.now()) + ' ms')));"
    "</script></body></html>";

static void on_activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
}

int main(int argc, char** argv) {
  if (!g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS)) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int code = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return code;
}
