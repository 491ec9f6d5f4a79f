/*
 * Asks the udisks2 service over the system bus to unmount a block device and then to power off or
 * eject its drive. Both entry points open their own bus reference and first turn the device node
 * into a udisks object path, since later calls are addressed to that object. Unmounting sorts the
 * D-Bus error into an answer the caller can act on, whereas powering off drops errors and reports
 * nothing. Calls block the calling thread until a reply, an error or the timeout.
 */
#include "drives/udisks_linux.h"

#include <gio/gio.h>

#include <optional>

namespace vansig {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
// Applies to each call separately: a power-off that makes all five of its calls could wait up to 5
// x 30 s = 150 s.
constexpr int kTimeoutMs = 30000;

// Holds one reference to the system bus connection for a scope; `c` stays null when the bus cannot
// be reached, so callers test it first.
struct Bus {
  GDBusConnection* c = nullptr;
  Bus() {
    GError* err = nullptr;
    c = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
    g_clear_error(&err);
  }
  ~Bus() {
    if (c) g_object_unref(c);
  }
};

// The result is a floating reference, which the enclosing g_variant_new takes over through
// "@a{sv}", so callers must not unref it.
GVariant* empty_options() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

// Picks out the errors that mean nobody answers for udisks, as opposed to a refusal by it. A
// timeout is not among them, so it ends up as Failed.
bool is_unavailable(const GError* err) {
  return g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER) ||
         g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND);
}

// Gives an empty string when the error did not come from the remote side. It reads `err`, so it
// has to run before the error is cleared.
std::string remote_error_name(GError* err) {
  gchar* name = g_dbus_error_get_remote_error(err);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

// The udisks object of the block device at `device`, such as /dev/sdb1.
std::optional<std::string> block_object(GDBusConnection* c, const std::string& device, bool* unavailable) {
  // g_variant_new consumes the builder below through "a{sv}", so it needs no clearing here.
  GVariantBuilder devspec;
  g_variant_builder_init(&devspec, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&devspec, "{sv}", "path", g_variant_new_string(device.c_str()));
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(c, kService, "/org/freedesktop/UDisks2/Manager",
                                            "org.freedesktop.UDisks2.Manager", "ResolveDevice",
                                            g_variant_new("(a{sv}@a{sv})", &devspec, empty_options()),
                                            G_VARIANT_TYPE("(ao)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &err);
  if (!r) {
    *unavailable = is_unavailable(err);
    g_clear_error(&err);
    return std::nullopt;
  }
  std::optional<std::string> out;
  GVariantIter* it = nullptr;
  g_variant_get(r, "(ao)", &it);
  const gchar* path = nullptr;
  // Only the first match is used. "&o" borrows the text from `r`, so it is copied into `out`
  // before the unref; an empty list leaves `out` unset and `*unavailable` untouched.
  if (g_variant_iter_next(it, "&o", &path)) out = path;
  g_variant_iter_free(it);
  g_variant_unref(r);
  return out;
}

// Unwraps the variant from the reply; the caller owns the result and must unref it. Null on any
// error.
GVariant* get_property(GDBusConnection* c, const std::string& object, const char* iface, const char* name) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(c, kService, object.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                            g_variant_new("(ss)", iface, name), G_VARIANT_TYPE("(v)"),
                                            G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &err);
  g_clear_error(&err);
  if (!r) return nullptr;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  g_variant_unref(r);
  return v;
}

bool call_void(GDBusConnection* c, const std::string& object, const char* iface, const char* method) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(c, kService, object.c_str(), iface, method,
                                            g_variant_new("(@a{sv})", empty_options()), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &err);
  g_clear_error(&err);
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

}  // namespace

UdisksAnswer udisks_unmount(const std::string& device) {
  Bus bus;
  if (!bus.c) return UdisksAnswer::Unavailable;
  bool unavailable = false;
  auto object = block_object(bus.c, device, &unavailable);
  if (!object) return unavailable ? UdisksAnswer::Unavailable : UdisksAnswer::Failed;
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(bus.c, kService, object->c_str(), "org.freedesktop.UDisks2.Filesystem",
                                            "Unmount", g_variant_new("(@a{sv})", empty_options()), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &err);
  if (r) {
    g_variant_unref(r);
    return UdisksAnswer::Done;
  }
  std::string name = remote_error_name(err);
  bool gone = is_unavailable(err);
  g_clear_error(&err);
  if (name == "org.freedesktop.UDisks2.Error.DeviceBusy") return UdisksAnswer::Busy;
  // Already unmounted is the state the caller wanted, so it counts as success.
  if (name == "org.freedesktop.UDisks2.Error.NotMounted") return UdisksAnswer::Done;
  return gone ? UdisksAnswer::Unavailable : UdisksAnswer::Failed;
}

void udisks_power_off(const std::string& device) {
  Bus bus;
  if (!bus.c) return;
  bool unavailable = false;
  auto object = block_object(bus.c, device, &unavailable);
  if (!object) return;
  GVariant* drive_v = get_property(bus.c, *object, "org.freedesktop.UDisks2.Block", "Drive");
  if (!drive_v) return;
  std::string drive = g_variant_get_string(drive_v, nullptr);
  g_variant_unref(drive_v);
  // The path "/" stands for no drive object, so there is nothing to power off.
  if (drive.empty() || drive == "/") return;
  bool can_power_off = false;
  if (GVariant* v = get_property(bus.c, drive, "org.freedesktop.UDisks2.Drive", "CanPowerOff")) {
    can_power_off = g_variant_get_boolean(v);
    g_variant_unref(v);
  }
  if (can_power_off && call_void(bus.c, drive, "org.freedesktop.UDisks2.Drive", "PowerOff")) return;
  // Reached when the drive cannot power off, when that property could not be read, or when
  // PowerOff failed.
  call_void(bus.c, drive, "org.freedesktop.UDisks2.Drive", "Eject");
}

}  // namespace vansig
