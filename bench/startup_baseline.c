/* Start-up baseline: a GTK window holding an empty web view, nothing else. Prints the same
 * timing marks as the program under VANSIG_STUDIO_TIMING. Built by bench/startup.sh. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

/* Seconds since the kernel started this process. The start is read once and kept; it's in clock
   ticks since boot, so 12345 ticks at 100 a second are 123.45 s. CLOCK_BOOTTIME counts from the
   same moment. If the file can't be read, start is 0 and the result is the time since boot. */
static double since_start(void) {
  static double start = -1;
  if (start < 0) {
    char buf[1024] = {0};
    FILE* f = fopen("/proc/self/stat", "r");
    size_t n = f ? fread(buf, 1, sizeof buf - 1, f) : 0;
    if (f) fclose(f);
    buf[n] = 0;
    /* The program name in field 2 may itself hold spaces or brackets, so counting begins at the
       last ')'. Twenty steps later p is at the space before field 22. */
    const char* p = strrchr(buf, ')');
    for (int field = 2; p && field < 22; ++field) p = strchr(p + 1, ' ');
    start = p ? strtod(p + 1, NULL) / (double)sysconf(_SC_CLK_TCK) : 0;
  }
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (double)now.tv_sec + now.tv_nsec / 1e9 - start;
}

static gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  (void)cr;
  fprintf(stderr, "timing: page-drawn %.3f\n", since_start());
  /* Only the first draw counts. Returning FALSE lets the view's own drawing go on. */
  g_signal_handlers_disconnect_by_func(w, on_draw, data);
  return FALSE;
}

static void on_load(WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  fprintf(stderr, "timing: page-script %.3f\n", since_start());
  /* Connected only now, so draws before the page has loaded aren't reported; the queued draw makes
     sure one follows. */
  g_signal_connect(v, "draw", G_CALLBACK(on_draw), NULL);
  gtk_widget_queue_draw(GTK_WIDGET(v));
}

int main(int argc, char** argv) {
  /* Fills the stored start before GTK is set up. */
  since_start();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body><script>document.body.textContent='x'</script></body></html>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
