// The baseline for the player's start: a bare GTK window of the player's size with a WebKitGTK view
// showing one JPEG over the whole window, from a file.
// usage: bench_jpeg_window FILE.jpg
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char* jpeg;

static void on_activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gchar* uri = g_filename_to_uri(jpeg, NULL, NULL);
  gchar* page = g_strdup_printf(
      "<!doctype html><html><body style=\"margin:0;background:#000\">"
      "<img src=\"%s\" style=\"width:100vw;height:100vh;object-fit:contain;display:block\"></body></html>",
      uri);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "file:///");
  g_free(page);
  g_free(uri);
  gtk_widget_show_all(window);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bench_jpeg_window FILE.jpg\n");
    return 2;
  }
  jpeg = argv[1];
  GtkApplication* app = gtk_application_new("com.vantorsignage.bench.jpeg", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  char* args[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
