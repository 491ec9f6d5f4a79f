// The player's picture taker against a real web view under the display: the picture is the page as
// it is on screen (its layout, what lies over it, a change once it is drawn), both while the window
// shows and while it is hidden and the page has to paint one for the picture.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "player/host/view_picture_linux.h"

namespace vansig::player {
namespace {

// Runs the window's loop until `done` holds or 20 s have gone by.
template <class Done>
bool loop_until(Done done) {
  const gint64 end = g_get_monotonic_time() + 20'000'000;
  while (!done() && g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return done();
}

struct Rgb {
  int r, g, b;
  bool near(Rgb o) const { return std::abs(r - o.r) < 40 && std::abs(g - o.g) < 40 && std::abs(b - o.b) < 40; }
};
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kYellow{255, 255, 0};

struct Decoded {
  int width = 0, height = 0;
  Rgb top_left_box, left, right;
};

// One picture taken on a thread of its own while this thread runs the window's loop, as the
// player's picture thread does; its JPEG decoded at three points of the page below.
std::optional<Decoded> take(const PictureTaker& taker, std::string& why) {
  std::optional<Result<ScreenPicture>> got;
  std::atomic<bool> done = false;
  std::jthread picture_thread([&](std::stop_token stop) {
    got = taker(stop);
    done = true;
  });
  if (!loop_until([&] { return done.load(); })) {
    why = "no picture in 20 s";
    return std::nullopt;
  }
  picture_thread.join();
  if (!got->has_value()) {
    why = got->error();
    return std::nullopt;
  }
  const ScreenPicture& picture = **got;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
  bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(picture.jpeg.data()),
                                      picture.jpeg.size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    g_object_unref(loader);
    why = "the picture is not a JPEG";
    return std::nullopt;
  }
  auto at = [&](double fx, double fy) {
    const int x = static_cast<int>(fx * gdk_pixbuf_get_width(pixbuf));
    const int y = static_cast<int>(fy * gdk_pixbuf_get_height(pixbuf));
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return Rgb{p[0], p[1], p[2]};
  };
  Decoded d{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), at(0.1, 0.1), at(0.4, 0.6), at(0.85, 0.6)};
  EXPECT_EQ(d.width, picture.width);
  EXPECT_EQ(d.height, picture.height);
  g_object_unref(loader);
  return d;
}

// A page split red | blue, with a green box over its top left corner as the player's overlays lie
// over its slides; `colour` recolours the left half.
const char* kPage =
    "<!doctype html><body style='margin:0;height:100vh;display:flex'>"
    "<div id=left style='flex:1;background:#f00'></div><div style='flex:1;background:#00f'></div>"
    "<div style='position:fixed;left:0;top:0;width:25vw;height:25vh;background:#0f0'></div></body>";

class ViewPictureTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view, kPage, "about:blank");
    ASSERT_TRUE(loop_until([&] { return loaded; })) << "the page did not load";
    if (!GetParam()) gtk_widget_hide(window);
    taker = view_picture_taker(view);
  }
  void TearDown() override { gtk_widget_destroy(window); }

  // Pictures until one satisfies `good` (the screen draws a page a moment after it is loaded or
  // changed), within 10 s; the last one either way.
  template <class Good>
  std::optional<Decoded> picture_when(Good good, std::string& why) {
    std::optional<Decoded> last;
    const gint64 end = g_get_monotonic_time() + 10'000'000;
    do {
      last = take(taker, why);
      if (last && good(*last)) break;
    } while (g_get_monotonic_time() < end);
    return last;
  }

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded = false;
  PictureTaker taker;
};

TEST_P(ViewPictureTest, ThePictureIsThePageWithWhatLiesOverItAndFollowsAChange) {
  std::string why;
  auto picture = picture_when([](const Decoded& d) { return d.left.near(kRed); }, why);
  ASSERT_TRUE(picture) << why;
  EXPECT_EQ(picture->width, 640);  // 1280x720 fitted into 640 on each side
  EXPECT_EQ(picture->height, 360);
  EXPECT_TRUE(picture->top_left_box.near(kGreen)) << "the box over the page is not in the picture";
  EXPECT_TRUE(picture->left.near(kRed));
  EXPECT_TRUE(picture->right.near(kBlue)) << "the picture is not the whole page, in its place";

  // A slide that changes: a later picture shows the change, never a frame kept from before.
  webkit_web_view_evaluate_javascript(view, "document.getElementById('left').style.background='#ff0'", -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  picture = picture_when([](const Decoded& d) { return d.left.near(kYellow); }, why);
  ASSERT_TRUE(picture) << why;
  EXPECT_TRUE(picture->left.near(kYellow)) << "the picture kept the page as it was before the change";
  EXPECT_TRUE(picture->right.near(kBlue));
}

INSTANTIATE_TEST_SUITE_P(ShownAndHidden, ViewPictureTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WindowShown" : "WindowHidden"; });

}  // namespace
}  // namespace vansig::player

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
