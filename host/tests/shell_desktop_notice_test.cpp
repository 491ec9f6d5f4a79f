// The desktop's own notice: sent to the freedesktop Notifications service on a session bus of the
// test's own (a private dbus-daemon, with a stand-in service), and a plain failure without one.
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include "shell/desktop_notice_linux.h"

namespace vansig {
namespace {

// The in arguments spell susssasa{sv}i, the same shape as the format string in on_call, and the
// out argument is the u it replies with. Change one and the other has to follow.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "</interface></node>";

struct Heard {
  std::string summary, body;
  int calls = 0;
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* args,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* heard = static_cast<Heard*>(data);
  if (g_strcmp0(method, "Notify") != 0) return;
  const gchar *summary = nullptr, *body = nullptr;
  // The & forms lend pointers into args instead of copying, so the words are copied into Heard
  // before the handler returns. The nullptr places skip values the test does not look at.
  g_variant_get(args, "(&su&s&s&sasa{sv}i)", nullptr, nullptr, nullptr, &summary, &body, nullptr, nullptr, nullptr);
  heard->summary = summary;
  heard->body = body;
  ++heard->calls;
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 41u + heard->calls));
}

class DesktopNotice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A session bus of the test's own: the machine's desktop (if any) never sees these notices.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    daemon_ = fork();
    if (daemon_ == 0) {
      dup2(out[1], 1);
      // With --nofork the daemon keeps this child's process id, which is the one TearDownTestSuite
      // signals and waits for.
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address", nullptr);
      // Reached when execlp fails. _exit leaves without running the exit handlers and stream
      // flushes the child inherited from the test program.
      _exit(127);
    }
    // While the parent held its own write end, fgets could not see the end of the pipe, and a
    // daemon that died early would hang the suite.
    close(out[1]);
    char address[512] = {};
    FILE* f = fdopen(out[0], "r");
    ASSERT_TRUE(fgets(address, sizeof address, f)) << "dbus-daemon did not start";
    std::string a = address;
    while (!a.empty() && (a.back() == '\n' || a.back() == '\r')) a.pop_back();
    // Has to come before anything connects to the session bus, since GLib finds that bus through
    // this variable.
    setenv("DBUS_SESSION_BUS_ADDRESS", a.c_str(), 1);
    address_ = a;
  }
  static void TearDownTestSuite() {
    // After a failed fork daemon_ is -1, and kill with -1 would signal all the processes the user
    // may signal.
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }

  // Runs the main loop until the notice is answered (or 20 s pass).
  static Answer send(const std::string& title, const std::string& text) {
    std::optional<Answer> got;
    send_desktop_notice(title, text, [&](Answer a) { got = std::move(a); });
    const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!got && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(got) << "no answer";
    return got.value_or(failure("no answer"));
  }

  static inline pid_t daemon_ = -1;
  static inline std::string address_;
};

TEST_F(DesktopNotice, ReachesTheNoticeServiceWithItsWordsShownAsTyped) {
  GError* error = nullptr;
  GDBusConnection* service = g_dbus_connection_new_for_address_sync(
      address_.c_str(), static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_TRUE(service) << (error ? error->message : "");
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  Heard heard;
  GDBusInterfaceVTable table{on_call, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so whoever finds the name owned also
  // finds something there to answer.
  guint object = g_dbus_connection_register_object(service, "/org/freedesktop/Notifications", node->interfaces[0], &table,
                                                   &heard, nullptr, &error);
  ASSERT_NE(object, 0u);
  GVariant* owned = g_dbus_connection_call_sync(service, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  ASSERT_TRUE(owned) << (error ? error->message : "");
  g_variant_unref(owned);

  // The service lives on this same thread: on_call runs inside the main loop iterations that send
  // makes while it waits.
  Answer a = send("A screen has gone quiet", "\u201CBar <b>&</b> Grill\u201D has been quiet since 10:40.");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.summary, "A screen has gone quiet");
  // The service reads markup: the name's own "<b>" and "&" reach it as text.
  EXPECT_EQ(heard.body, "\u201CBar &lt;b&gt;&amp;&lt;/b&gt; Grill\u201D has been quiet since 10:40.");

  g_dbus_connection_unregister_object(service, object);
  g_dbus_node_info_unref(node);
  // Closing the connection also gives up its bus name, which is what leaves the second notice
  // without a service.
  g_dbus_connection_close_sync(service, nullptr, nullptr);
  g_object_unref(service);

  // The service has gone: the notice fails in words, and in time.
  Answer gone = send("A screen has gone quiet", "Counter has been quiet since 10:40.");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("The notice could not be shown: ")) << gone.error();
}

TEST_F(DesktopNotice, RefusesWhatNoNoticeShouldCarry) {
  // One fault in each pair: no title, a title of 201 bytes, a text of 1001 bytes, a byte that is
  // not UTF-8. The opening words differ from those of a failed delivery, which tells a refusal
  // from a missing service.
  for (const auto& [title, text] : std::vector<std::pair<std::string, std::string>>{
           {"", "text"}, {std::string(201, 'a'), "text"}, {"title", std::string(1001, 'a')}, {"title", "bad \xff byte"}}) {
    Answer a = send(title, text);
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("A notice needs")) << a.error();
  }
}

}  // namespace
}  // namespace vansig
