/*
 * Shows a desktop notice through asynchronous D-Bus calls, so the main loop is not held up.
 * send_desktop_notice checks the text and the bus, on_bus sends the Notify call, and on_answer
 * passes the id on. One heap-allocated Notice travels through these steps as the callback data,
 * and each path ends in a single reply.
 */
#include "shell/desktop_notice_linux.h"

#include <gio/gio.h>

#include <memory>

namespace vansig {

namespace {

// Limits the Notify call alone; the wait for the bus connection is not counted.
constexpr int kAnswerWithinMs = 5000;
constexpr int kShownForMs = 15000;

// Has one owner at a time: each callback takes the raw pointer back into a unique_ptr, so an early
// return frees it.
struct Notice {
  std::string title, text;
  std::function<void(Answer)> reply;
};

// Takes over both the notice and the error. The message is copied before the error is freed, and a
// null error reads "no answer".
void failed(std::unique_ptr<Notice> notice, GError* error) {
  std::string why = error ? error->message : "no answer";
  g_clear_error(&error);
  notice->reply(failure("The notice could not be shown: " + why));
}

void on_answer(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Notice> notice(static_cast<Notice*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!answer) return failed(std::move(notice), error);
  guint32 id = 0;
  // The call demanded a "(u)" reply, so the format here matches whatever arrives without an error.
  g_variant_get(answer, "(u)", &id);
  g_variant_unref(answer);
  notice->reply(answer_json({{"id", id}}));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Notice> notice(static_cast<Notice*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) return failed(std::move(notice), error);
  // The service reads the text as markup: a screen's name is shown as typed, never as markup.
  gchar* body = g_markup_escape_text(notice->text.c_str(), -1);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  // g_variant_new consumes both builders and copies the strings, so only `body` needs freeing. The
  // 0u means that no earlier notice is replaced.
  GVariant* args = g_variant_new("(susssasa{sv}i)", g_get_application_name() ? g_get_application_name() : "Vantor Redavez Studio",
                                 0u, "", notice->title.c_str(), body, &actions, &hints, kShownForMs);
  g_free(body);
  // Takes over the floating `args`, and release() hands the notice to on_answer. The pending call
  // holds its own reference to the bus, so ours can be dropped right after.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", args, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                         kAnswerWithinMs, nullptr, on_answer, notice.release());
  g_object_unref(bus);
}

}  // namespace

// A refusal found here calls `reply` before this function returns; later results come from the
// main loop. Validation by length also rejects embedded zero bytes, so the c_str() uses in on_bus
// see the whole text.
void send_desktop_notice(const std::string& title, const std::string& text, std::function<void(Answer)> reply) {
  // A D-Bus string must be UTF-8; the sizes keep a notice a notice.
  if (title.empty() || title.size() > kMostNoticeTitleBytes || text.size() > kMostNoticeTextBytes ||
      !g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr) ||
      !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return reply(failure("A notice needs a title of 1 to 200 bytes and a text of at most 1000 bytes, in UTF-8."));
  // Without a session bus GLib would try to start one: there is nothing to reach, so say so.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    // Without the variable, GLib looks for a socket named "bus" in the runtime folder, so that
    // counts as a session bus too.
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    gchar* socket = runtime ? g_build_filename(runtime, "bus", nullptr) : nullptr;
    const bool there = socket && g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    if (!there) return reply(failure("The notice could not be shown: this desktop has no session bus."));
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Notice{title, text, std::move(reply)});
}

}  // namespace vansig
