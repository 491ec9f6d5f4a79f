/*
 * Builds the update facility from the user's settings and the running program, and later replaces
 * this process with a newly started program. The two functions share no state: the first gathers
 * the source, fetcher, installation, version and executable path, the second needs just the
 * application, a program path and arguments.
 */
#include "shell/update_linux.h"

#include <unistd.h>

#include <cstdio>

#include "core/data_folder.h"
#include "core/version.h"
#include "update/curl_fetcher.h"
#include "update/update_source.h"

namespace vansig {

std::shared_ptr<UpdateFacility> make_update_facility() {
  const std::filesystem::path settings =
      std::filesystem::path(g_get_user_config_dir()) / kAppIdentifier / "update-source.json";
  auto source = load_update_source(settings);
  // The certificates must be read here, before source is moved into the facility below.
  auto fetcher = make_curl_fetcher(source ? source->certificates : std::string());
  std::error_code ec;
  // On failure the error code is set instead of an exception thrown, and self is left empty.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return std::make_shared<UpdateFacility>(std::move(source), std::move(fetcher), running_installation(),
                                          parse_version(program_version()).value_or(Version{{0}}), self);
}

void restart_program(GApplication* app, const std::filesystem::path& program, const std::vector<std::string>& args) {
  // GApplication lets go of its name on the way out; asking the bus ourselves, on the same
  // connection, makes sure the bus has done so before the new program asks for it.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    // Waits at most 2000 ms. A failed or timed-out call is ignored and the program is started
    // anyway.
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "ReleaseName",
                                              g_variant_new("(s)", g_application_get_application_id(app)),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    g_object_unref(bus);
  }
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // raw points into argv's strings, so argv must not change from here until the spawn.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  GError* error = nullptr;
  // setsid runs in the child before the program is executed, detaching it from this session.
  if (!g_spawn_async(nullptr, raw.data(), nullptr, G_SPAWN_DEFAULT, [](gpointer) { setsid(); }, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "the new version could not be started: %s\n", error ? error->message : "");
    g_clear_error(&error);
  }
}

}  // namespace vansig
