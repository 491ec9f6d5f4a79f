// Frame times of a fade while the player takes pictures of its view, against the same fade without.
// A WebKitGTK window of the box's size fades between two 1080p pictures with an opacity animation,
// as the player's page does; the page times its frames (requestAnimationFrame) and the window's
// own loop times its gaps. Rounds alternate: one without pictures, one with a picture every 500 ms
// taken by the player's own taker (the view's snapshot, then scaling and JPEG encoding on a thread).
// usage: bench_player_snapshot A.jpg B.jpg [ROUNDS] [SECONDS]
// (the first second of each round, while the page loads, is left out.)
// Both kinds of round keep the moments a picture is (or, without pictures, would be) asked for, so
// that the long frames near those moments can be told apart from the machine's own hiccups.
// prints per round: "round <n> <plain|pictures> near_long_frames=<n> long_frames=<n> asks=<n>
// longest_frame_ms=<x> p99_frame_ms=<y> frames=<n> loop_gap_ms=<z> interval_ms=<i>", where a long
// frame is one over twice the display's interval <i>, and a near one overlaps the kNearMs after an ask
// and per picture: "picture snapshot_ms=<x> encode_ms=<y> bytes=<n>"; per near long frame of a
// round with pictures: "near round=<n> from_ms=<a> to_ms=<b> in_hand_ms=<s> encoded_ms=<e>", all
// from the ask: the frame, the snapshot in hand (the window's copy ends just before) and encoded.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/host/view_picture_linux.h"

using namespace vansig::player;

namespace {

// A moment a picture is (or would be) asked for, on the wall clock in ms as the page's frames are,
// and how long after it the snapshot was in hand and the picture encoded (-1: no picture).
struct Ask {
  double at = 0, in_hand = -1, encoded = -1;
};

struct Bench {
  std::string a, b;
  int rounds = 6;
  int seconds = 8;
  int round = 0;
  WebKitWebView* view = nullptr;
  PictureTaker taker;
  std::jthread pictures;
  gint64 last_tick = 0, longest_gap = 0, round_started = 0;
  double interval_ms = 1000.0 / 60;  // the display's, once the window is on it
  std::vector<Ask> asks;             // written by the picture thread, read once it has stopped
  GMainLoop* loop = nullptr;
};

bool with_pictures(const Bench& b) { return b.round % 2 == 1; }

// Long enough to hold the old snapshot's whole stall (it was in hand 14 to 31 ms after the ask).
constexpr double kNearMs = 100;

double wall_ms() { return g_get_real_time() / 1000.0; }

std::string page(const Bench& b) {
  gchar* ua = g_filename_to_uri(b.a.c_str(), nullptr, nullptr);
  gchar* ub = g_filename_to_uri(b.b.c_str(), nullptr, nullptr);
  std::string html =
      "<!doctype html><html><head><style>"
      "html,body{margin:0;height:100%;background:#000;overflow:hidden}"
      "img{position:absolute;inset:0;width:100vw;height:100vh;object-fit:contain}"
      "#top{will-change:opacity}"
      "</style></head><body><img src=\"" + std::string(ua) + "\"><img id=top src=\"" + std::string(ub) + "\">"
      "<script>"
      // The player's own fade: the new layer animated in linearly, over and over.
      "const layer=document.getElementById('top');"
      "const fade=()=>layer.animate([{opacity:0},{opacity:1}],{duration:1200,easing:'linear',fill:'backwards'});"
      "fade();setInterval(fade,1500);"
      "const frames=[];let last=0;const start=performance.now();"
      "function tick(t){if(last)frames.push(performance.timeOrigin+t,t-last);last=t;"
      "if(t-start<" + std::to_string(b.seconds * 1000) + ")requestAnimationFrame(tick);"
      "else window.webkit.messageHandlers.frames.postMessage(JSON.stringify(frames.slice(120)));}"
      "requestAnimationFrame(tick);"
      "</script></body></html>";
  g_free(ua);
  g_free(ub);
  return html;
}

void start_round(Bench& b);

gboolean tick(gpointer data) {
  auto& b = *static_cast<Bench*>(data);
  gint64 now = g_get_monotonic_time();
  // The page's loading at the start of a round is no part of it.
  if (b.last_tick && now - b.round_started > 1'500'000) b.longest_gap = std::max(b.longest_gap, now - b.last_tick);
  b.last_tick = now;
  return G_SOURCE_CONTINUE;
}

void on_frames(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& b = *static_cast<Bench*>(data);
  if (b.pictures.joinable()) {
    b.pictures.request_stop();
    b.pictures.join();
  }
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // [end, length, end, length, ...]: each frame's end on the wall clock and its length, in ms.
  std::vector<double> numbers;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    double v = std::strtod(p + 1, &end);
    if (end == p + 1) break;
    numbers.push_back(v);
    p = end;
  }
  g_free(text);
  std::vector<double> frames;
  long near_long_frames = 0;
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
    const double end = numbers[i], length = numbers[i + 1];
    frames.push_back(length);
    if (length <= 2 * b.interval_ms) continue;
    auto ask = std::find_if(b.asks.begin(), b.asks.end(),
                            [&](const Ask& a) { return end > a.at && end - length < a.at + kNearMs; });
    if (ask == b.asks.end()) continue;
    ++near_long_frames;
    // Where it lay against the picture's steps: waiting for the window's thread (the copy at the
    // end of it), then the encoding on the picture's own thread.
    if (with_pictures(b))
      std::printf("near round=%d from_ms=%+.1f to_ms=%+.1f in_hand_ms=%+.1f encoded_ms=%+.1f\n", b.round,
                  end - length - ask->at, end - ask->at, ask->in_hand, ask->encoded);
  }
  std::sort(frames.begin(), frames.end());
  double longest = frames.empty() ? 0 : frames.back();
  double p99 = frames.empty() ? 0 : frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  const auto long_frames = std::count_if(frames.begin(), frames.end(), [&](double f) { return f > 2 * b.interval_ms; });
  std::printf("round %d %s near_long_frames=%ld long_frames=%td asks=%zu longest_frame_ms=%.1f p99_frame_ms=%.1f"
              " frames=%zu loop_gap_ms=%.1f interval_ms=%.2f\n", b.round, with_pictures(b) ? "pictures" : "plain",
              near_long_frames, long_frames, b.asks.size(), longest, p99, frames.size(), b.longest_gap / 1000.0,
              b.interval_ms);
  std::fflush(stdout);
  if (++b.round >= b.rounds) {
    g_main_loop_quit(b.loop);
    return;
  }
  start_round(b);
}

void start_round(Bench& b) {
  b.longest_gap = 0;
  b.last_tick = 0;
  b.round_started = g_get_monotonic_time();
  b.asks.clear();
  webkit_web_view_load_html(b.view, page(b).c_str(), "file:///");
  b.pictures = std::jthread([&b](std::stop_token stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the page has loaded and fades
    while (!stop.stop_requested()) {
      b.asks.push_back({wall_ms()});
      if (with_pictures(b)) {
        auto picture = b.taker(stop);
        if (picture) {
          b.asks.back().in_hand = picture->snapshot_ms;
          b.asks.back().encoded = picture->snapshot_ms + picture->encode_ms;
          std::printf("picture snapshot_ms=%.1f encode_ms=%.1f bytes=%zu\n", picture->snapshot_ms, picture->encode_ms,
                      picture->jpeg.size());
        } else if (!stop.stop_requested())
          std::printf("picture failed: %s\n", picture.error().c_str());
        std::fflush(stdout);
      }
      std::mutex m;
      std::condition_variable_any pause;
      std::unique_lock lock(m);
      pause.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_player_snapshot A.jpg B.jpg [ROUNDS] [SECONDS]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  Bench b;
  b.a = std::filesystem::absolute(argv[1]).string();
  b.b = std::filesystem::absolute(argv[2]).string();
  if (argc > 3) b.rounds = std::max(2, std::atoi(argv[3]));
  if (argc > 4) b.seconds = std::max(3, std::atoi(argv[4]));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "frames");
  g_signal_connect(content, "script-message-received::frames", G_CALLBACK(on_frames), &b);
  b.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(b.view));
  gtk_widget_show_all(window);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(window));
  if (monitor && gdk_monitor_get_refresh_rate(monitor) > 0) b.interval_ms = 1e6 / gdk_monitor_get_refresh_rate(monitor);
  b.taker = view_picture_taker(b.view);
  g_timeout_add(1, tick, &b);
  b.loop = g_main_loop_new(nullptr, FALSE);
  // A page that never reports (a script error, a dead web process) ends the run as a failure.
  g_timeout_add_seconds(b.rounds * (b.seconds + 20), [](gpointer) -> gboolean {
    std::fprintf(stderr, "bench_player_snapshot: the page did not report its frames in time\n");
    std::exit(1);
  }, nullptr);
  start_round(b);
  g_main_loop_run(b.loop);
  return 0;
}
