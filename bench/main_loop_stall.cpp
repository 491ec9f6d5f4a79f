// How long the window's main loop stands still while a command that flushes to a disk runs: a
// GLib main loop ticks every millisecond and the longest gap between ticks is kept.
//   ours:     the call handed to the dispatcher as the shell does, the answer marshalled back
//   baseline: the same command run to its end on the main loop (the window's thread waits)
// usage: bench_main_loop_stall DATA_FOLDER STATE_BYTES [CARD_LABEL]
// prints one line per command: "<command> ours_ms=<x> baseline_ms=<y>"
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "core/dispatcher.h"

using namespace vansig;

namespace {

struct Meter {
  gint64 last = 0;
  gint64 longest = 0;
};

gboolean tick(gpointer data) {
  auto* m = static_cast<Meter*>(data);
  gint64 now = g_get_monotonic_time();
  if (m->last) m->longest = std::max(m->longest, now - m->last);
  m->last = now;
  return G_SOURCE_CONTINUE;
}

struct Run {
  Dispatcher* d;
  Call call;
  bool inline_on_loop;
  GMainLoop* loop;
  bool ok = false;
  std::string error;
};

// Longest stall in milliseconds while `call` runs, either way.
double measure(Dispatcher& d, const Call& call, bool inline_on_loop) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  Meter meter;
  guint ticker = g_timeout_add(1, tick, &meter);
  Run run{&d, call, inline_on_loop, loop};
  // Let the ticker settle, then start the command from inside the loop as the shell would.
  g_timeout_add(50, [](gpointer p) -> gboolean {
    auto* r = static_cast<Run*>(p);
    if (r->inline_on_loop) {
      Answer a = r->d->call(r->call);
      r->ok = a.has_value();
      if (!a) r->error = a.error();
      g_timeout_add(50, [](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, r->loop);
      return G_SOURCE_REMOVE;
    }
    r->d->dispatch(r->call, [r](Answer a) {
      struct Done { Run* r; Answer a; };
      g_main_context_invoke(nullptr, [](gpointer p) -> gboolean {
        std::unique_ptr<Done> done(static_cast<Done*>(p));
        done->r->ok = done->a.has_value();
        if (!done->a) done->r->error = done->a.error();
        g_timeout_add(50, [](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, done->r->loop);
        return G_SOURCE_REMOVE;
      }, new Done{r, std::move(a)});
    });
    return G_SOURCE_REMOVE;
  }, &run);
  g_main_loop_run(loop);
  g_source_remove(ticker);
  g_main_loop_unref(loop);
  if (!run.ok) {
    std::fprintf(stderr, "%s failed: %s\n", call.name.c_str(), run.error.c_str());
    std::exit(1);
  }
  return meter.longest / 1000.0;
}

Call json_call(std::string name, json args) {
  Call c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

// A project of about `bytes` bytes, shaped like a real one: shows of slides with text.
std::string project_of(std::size_t bytes) {
  json doc = {{"v", 1}, {"shows", json::array()}, {"library", json::object()}, {"prefs", json::object()}};
  std::size_t size = 0;
  for (int s = 0; size < bytes; ++s) {
    json show = {{"id", "show_" + std::to_string(s)}, {"name", "Show " + std::to_string(s)}, {"slides", json::array()}};
    for (int i = 0; i < 40; ++i)
      show["slides"].push_back({{"id", "sl_" + std::to_string(s) + "_" + std::to_string(i)},
                                {"text", std::string(180, static_cast<char>('a' + i % 26))}, {"seconds", 8}});
    size += show.dump().size();
    doc["shows"].push_back(std::move(show));
  }
  return doc.dump();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_main_loop_stall DATA_FOLDER STATE_BYTES [CARD_LABEL]\n");
    return 2;
  }
  Dispatcher d(make_context_for(argv[1]), build_command_table());
  const std::string text = project_of(std::strtoull(argv[2], nullptr, 10));
  Call save = json_call("state_save", {{"json", text}});
  (void)d.call(save);  // the first save of a run also takes the backup; time an ordinary one
  std::printf("state_save ours_ms=%.1f baseline_ms=%.1f bytes=%zu\n", measure(d, save, false), measure(d, save, true),
              text.size());

  if (argc > 3) {
    Answer drives = d.call(json_call("drives_list", {{"removableOnly", true}}));
    std::string letter;
    if (drives)
      for (const auto& drive : drives->value)
        if (drive["label"] == argv[3]) letter = drive["letter"];
    if (letter.empty()) {
      std::fprintf(stderr, "no card labelled %s\n", argv[3]);
      return 1;
    }
    Call link = json_call("card_link", {{"drive", letter}, {"settings", R"({"sync_url":"https://example.com/s"})"},
                                        {"replace", true}});
    std::printf("card_link ours_ms=%.1f baseline_ms=%.1f\n", measure(d, link, false), measure(d, link, true));
  }
  return 0;
}
