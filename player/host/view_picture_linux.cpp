#include "player/host/view_picture_linux.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vansig::player {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSnapshotTimeout = std::chrono::seconds(10);
constexpr int kMostCyclesWithoutDrawing = 4;  // about 67 ms at 60 Hz

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct SurfaceDone {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDone>;

Surface image_surface(int width, int height) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) s.reset();
  return s;
}

// A black surface of the size the last snapshot had, every page of it already touched: the
// window's thread then only draws into it, without the allocation and the page faults of 8 MB
// between two frames. Made anew for each picture, so that the player holds no frame between them.
Surface blank_canvas(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  Surface s = image_surface(width, height);
  if (!s) return nullptr;
  cairo_surface_flush(s.get());
  std::memset(cairo_image_surface_get_data(s.get()), 0,
              static_cast<size_t>(cairo_image_surface_get_stride(s.get())) * static_cast<size_t>(height));
  cairo_surface_mark_dirty(s.get());
  return s;
}

// One snapshot on its way from the window's thread to the picture thread. Whoever comes last
// (a snapshot after its taker gave up) frees the surface.
struct Pending {
  std::mutex mutex;
  std::condition_variable_any done_cv;
  bool done = false, abandoned = false;
  cairo_surface_t* shot = nullptr;
  std::string error;

  void finish(cairo_surface_t* s, std::string why) {
    std::lock_guard lock(mutex);
    if (abandoned) {
      if (s) cairo_surface_destroy(s);
      return;
    }
    shot = s;
    error = std::move(why);
    done = true;
    done_cv.notify_all();
  }
};

// The view, known weakly: a window closed meanwhile makes the snapshot fail, not crash.
struct ViewRef {
  GWeakRef ref;
  explicit ViewRef(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
  ~ViewRef() { g_weak_ref_clear(&ref); }
};

struct Ask {
  std::shared_ptr<ViewRef> view;
  std::shared_ptr<Pending> pending;
  Surface canvas;  // made ready by the picture thread; may be missing or of another size
};

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Pending>> pending(static_cast<std::shared_ptr<Pending>*>(data));
  GError* error = nullptr;
  cairo_surface_t* shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!shot) {
    std::string why = error && error->message ? error->message : "the page gave no snapshot";
    if (error) g_error_free(error);
    (*pending)->finish(nullptr, why);
    return;
  }
  (*pending)->finish(shot, {});
}

// The frame the view last put on screen, copied at full size as the window would draw it. The
// view's own snapshot (webkit_web_view_get_snapshot) paints the page again on the page's thread
// and held a running fade back by a frame or two; this copy is a plain blit of about 2 ms on the
// window's thread and leaves the page alone. Drawing it straight at the picture's size would be
// smaller but not cheaper: the view scales with cairo's smooth filter, 15 ms for a 1080p frame,
// so scaling waits for the picture thread.
cairo_surface_t* shown_frame(GtkWidget* widget, Surface canvas, std::string& why) {
  const int scale = gtk_widget_get_scale_factor(widget);
  const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  if (w <= 0 || h <= 0) {
    why = "the window has no size yet";
    return nullptr;
  }
  if (!canvas || cairo_image_surface_get_width(canvas.get()) != w * scale ||
      cairo_image_surface_get_height(canvas.get()) != h * scale)
    canvas = image_surface(w * scale, h * scale);
  if (!canvas) {
    why = "out of memory";
    return nullptr;
  }
  cairo_t* cr = cairo_create(canvas.get());
  cairo_scale(cr, scale, scale);  // every pixel of a high-density screen, as the encoder expects
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(canvas.get());
  return canvas.release();
}

gboolean start_snapshot(gpointer data) {
  std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&ask->view->ref));
  if (!view) {
    ask->pending->finish(nullptr, "the window is closed");
    return G_SOURCE_REMOVE;
  }
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (gtk_widget_is_drawable(GTK_WIDGET(view)) && clock) {
    // Copied just after the window has put a frame of the view on screen, so that the copy takes
    // from the time until the next one rather than delaying it. A cycle of the window's clock
    // that drew nothing of the view may come just before the page's next frame; so the copy waits
    // for one that drew it, for a few cycles at most (a page standing still draws nothing).
    struct AfterPaint {
      std::unique_ptr<Ask> ask;
      WebKitWebView* view;
      gulong after_paint = 0, drawn = 0;
      bool view_drawn = false;
      int cycles = 0;
    };
    auto* after = new AfterPaint{std::move(ask), view};
    after->drawn = g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
      static_cast<AfterPaint*>(data)->view_drawn = true;
      return FALSE;
    }), after);
    after->after_paint = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
      auto* waiting = static_cast<AfterPaint*>(data);
      if (!waiting->view_drawn && ++waiting->cycles < kMostCyclesWithoutDrawing) {
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
        return;
      }
      std::unique_ptr<AfterPaint> after(waiting);
      g_signal_handler_disconnect(clock, after->after_paint);
      g_signal_handler_disconnect(after->view, after->drawn);
      std::string why;
      cairo_surface_t* shot = shown_frame(GTK_WIDGET(after->view), std::move(after->ask->canvas), why);
      after->ask->pending->finish(shot, why);
      g_object_unref(after->view);
    }), after);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    return G_SOURCE_REMOVE;
  } else {
    // A view not on screen has no shown frame to copy: the page paints one for the picture.
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, new std::shared_ptr<Pending>(ask->pending));
  }
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

// `from` drawn at `width` x `height` with the bilinear filter.
Surface resized(cairo_surface_t* from, int width, int height) {
  Surface to = image_surface(width, height);
  if (!to) return nullptr;
  cairo_t* cr = cairo_create(to.get());
  cairo_scale(cr, double(width) / cairo_image_surface_get_width(from),
              double(height) / cairo_image_surface_get_height(from));
  cairo_set_source_surface(cr, from, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(to.get());
  return to;
}

// `shot` shrunk to `width` x `height` so that every source pixel counts, as a scaled-down
// screenshot would: halved while still at least twice the size (a bilinear sample at exactly half
// the size is the mean of a 2x2 block), then one last bilinear step of less than half. As smooth
// as cairo's GOOD filter (46 dB apart on a fractal) in a quarter of its 15 ms for a 1080p frame.
Surface shrunk(cairo_surface_t* shot, int width, int height) {
  Surface halved;
  cairo_surface_t* from = shot;
  int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
  while (w / 2 >= width && h / 2 >= height) {
    w /= 2;
    h /= 2;
    halved = resized(from, w, h);
    if (!halved) return nullptr;
    from = halved.get();
  }
  return resized(from, width, height);
}

// The snapshot scaled to fit kMostPictureSide on each side (never enlarged), as a JPEG within
// kMostPictureBytes: a busy picture is encoded again at a lower quality.
Result<ScreenPicture> encode(cairo_surface_t* shot) {
  if (cairo_surface_get_type(shot) != CAIRO_SURFACE_TYPE_IMAGE) return failure("the snapshot is not an image");
  const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
  if (w <= 0 || h <= 0) return failure("the snapshot is empty");
  const double scale = std::min({1.0, double(kMostPictureSide) / w, double(kMostPictureSide) / h});
  const int sw = std::clamp(static_cast<int>(std::lround(w * scale)), 1, kMostPictureSide);
  const int sh = std::clamp(static_cast<int>(std::lround(h * scale)), 1, kMostPictureSide);
  Surface small = shrunk(shot, sw, sh);
  if (!small) return failure("out of memory");

  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, sw, sh);
  if (!pixbuf) return failure("out of memory");
  const unsigned char* from = cairo_image_surface_get_data(small.get());
  const int from_stride = cairo_image_surface_get_stride(small.get());
  unsigned char* to = gdk_pixbuf_get_pixels(pixbuf);
  const int to_stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < sh; ++y) {
    auto* in = reinterpret_cast<const std::uint32_t*>(from + y * from_stride);
    unsigned char* out = to + y * to_stride;
    for (int x = 0; x < sw; ++x) {
      std::uint32_t p = in[x];  // xRGB in the machine's byte order
      out[3 * x] = static_cast<unsigned char>(p >> 16);
      out[3 * x + 1] = static_cast<unsigned char>(p >> 8);
      out[3 * x + 2] = static_cast<unsigned char>(p);
    }
  }
  ScreenPicture picture;
  picture.width = sw;
  picture.height = sh;
  std::string why = "the picture did not fit the service's size";
  for (const char* quality : {"85", "65", "40"}) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", quality, nullptr)) {
      why = error && error->message ? error->message : "the JPEG encoder failed";
      if (error) g_error_free(error);
      break;
    }
    bool fits = size <= kMostPictureBytes;
    if (fits) picture.jpeg.assign(buffer, size);
    g_free(buffer);
    if (fits) break;
  }
  g_object_unref(pixbuf);
  if (picture.jpeg.empty()) return failure(why);
  return picture;
}

// Scaling and encoding are background work: done on a thread of their own at the lowest priority,
// so that they never take a processor from the web process painting the fade's next frame.
Result<ScreenPicture> encode_in_background(cairo_surface_t* shot) {
  std::optional<Result<ScreenPicture>> picture;
  try {
    std::thread([&] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
      picture = encode(shot);
    }).join();
  } catch (const std::system_error&) {
    return encode(shot);  // no thread to be had: encoded here, at this thread's priority
  }
  return std::move(*picture);
}

// The size of the last snapshot, so that the next one's canvas can be made ready beforehand.
struct LastSize {
  std::mutex mutex;
  int width = 0, height = 0;
};

}  // namespace

PictureTaker view_picture_taker(WebKitWebView* view) {
  auto ref = std::make_shared<ViewRef>(view);
  auto last = std::make_shared<LastSize>();
  return [ref, last](std::stop_token stop) -> Result<ScreenPicture> {
    auto pending = std::make_shared<Pending>();
    int width, height;
    {
      std::lock_guard lock(last->mutex);
      width = last->width;
      height = last->height;
    }
    Surface canvas = blank_canvas(width, height);
    const auto asked = Clock::now();
    g_main_context_invoke(nullptr, start_snapshot, new Ask{ref, pending, std::move(canvas)});
    Surface shot;
    {
      std::unique_lock lock(pending->mutex);
      bool done = pending->done_cv.wait_until(lock, stop, asked + kSnapshotTimeout, [&] { return pending->done; });
      if (!done) {
        pending->abandoned = true;
        return failure(stop.stop_requested() ? "the player is closing" : "the page gave no snapshot in time");
      }
      if (!pending->shot) return failure(pending->error);
      shot.reset(pending->shot);
    }
    {
      std::lock_guard lock(last->mutex);
      last->width = cairo_image_surface_get_width(shot.get());
      last->height = cairo_image_surface_get_height(shot.get());
    }
    const double snapshot_ms = ms_since(asked);
    const auto encoding = Clock::now();
    auto picture = encode_in_background(shot.get());
    if (!picture) return picture;
    picture->snapshot_ms = snapshot_ms;
    picture->encode_ms = ms_since(encoding);
    return picture;
  };
}

}  // namespace vansig::player
