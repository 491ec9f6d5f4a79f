// vansig-cloud: the cloud service that pairs screens with studios and hands them their shows.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "heap_trim.hpp"
#include "http_server.hpp"
#include "log.hpp"
#include "media_files.hpp"
#include "s3_config.hpp"
#include "s3_store.hpp"
#include "service.hpp"

namespace {

// Printed for help and after every command-line error. The defaults quoted here are plain text,
// not taken from ServerOptions or Limits, so changing a default there means changing it here as
// well.
constexpr const char* kUsage =
    "usage: vansig-cloud serve --data DIR [--listen HOST:PORT] [options]\n"
    "       vansig-cloud invite --data DIR [--postgres CONNINFO]\n"
    "\n"
    "  invite prints a new workspace key for a studio to paste in its settings (what a studio\n"
    "  needs when the service runs with --invitation-only).\n"
    "\n"
    "  --data DIR              data folder: the SQLite database and the media store\n"
    "  --listen HOST:PORT      address to listen on (default 127.0.0.1:8480); give it again for more\n"
    "                          addresses. [::]:PORT takes IPv6 and IPv4 both; [::1]:PORT is IPv6's loopback\n"
    "  --postgres CONNINFO     keep the data in PostgreSQL instead of SQLite (a libpq connection\n"
    "                          string, e.g. \"host=/run/postgresql dbname=vansig\")\n"
    "  --media DIR             media store (default DIR/media; shared by every service process)\n"
    "  --media s3://BUCKET/PREFIX  keep the media in an S3-compatible object store instead; its\n"
    "                          endpoint, region and keys come from --media-config or the environment\n"
    "                          (VANSIG_S3_ENDPOINT, AWS_REGION, AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY)\n"
    "  --media-config FILE     the object store's settings, `name = value` lines: endpoint, region,\n"
    "                          access_key_id, secret_access_key, addressing (path or virtual),\n"
    "                          link_seconds, leftover_minutes\n"
    "  --tls-cert FILE --tls-key FILE   serve HTTPS with this PEM certificate chain and key\n"
    "  --public-url URL        address the service is reached at, e.g. https://signs.example.org\n"
    "  --trust-proxy           take client address and scheme from X-Forwarded-For/-Proto\n"
    "  --threads N             network threads (default: one per processor, at least 2)\n"
    "  --blocking-threads N    threads for database calls and file writes (default 8)\n"
    "  --max-connections N     open connections at most (default: half the descriptors the process\n"
    "                          may open, less a reserve); idle ones are closed first to make room\n"
    "  --upload-min-rate N     bytes per second an upload must average after its grace period\n"
    "                          (default 1024)\n"
    "  --upload-grace-seconds N  (default 30)\n"
    "  --limit-uploads-per-workspace N  uploads under way at once for one studio (default 4)\n"
    "  --limit-uploads-per-address N    uploads under way at once from one client address (default 8)\n"
    "  --limit-screens N       screens per workspace (default 25)\n"
    "  --limit-bytes N         stored bytes per workspace (default 5 GiB)\n"
    "  --limit-file-bytes N    bytes per file (default 1 GiB)\n"
    "  --poll-minutes N        how often screens check in (default 2)\n"
    "  --claim-pause-ms N      pause before answering a wrong pairing code (default 400)\n"
    "  --limit-registrations N screen registrations per client address in 10 minutes (default 30)\n"
    "  --media-grace-minutes N keep a file no show names for N minutes after it was last sent or\n"
    "                          published (default 1440, a day)\n"
    "  --housekeeping-seconds N  how often unused media and stale records are tidied away\n"
    "                          (default 300)\n"
    "  --quiet-minutes N       a screen that should play and has not reported for N minutes is\n"
    "                          shown as quiet in the studios (default 15)\n"
    "  --limit-failed-claims N wrong pairing codes per minute over the whole service (default 30)\n"
    "  --limit-new-workspaces N  new workspaces per client address in 10 minutes (default 10)\n"
    "  --invitation-only       only keys made with `vansig-cloud invite` have a workspace\n"
    "  --idle-workspace-hours N  forget a workspace with no screen and no file N hours after it was\n"
    "                          made (default 24)\n"
    "  --limit-total-bytes N   stored bytes of all workspaces together (default: no limit)\n"
    "  --keep-free-bytes N     free disk space that uploads never take (default 1 GiB)\n"
    "  --allow-empty-database  start on an empty database although the media store shows that the\n"
    "                          service ran before (every screen must then be paired again)\n";

// Accepts a whole string of decimal digits that fits 64 bits. Empty text, "12x", "+5", negative
// numbers and overflow all give false. `out` may still have been written in that case ("12x"
// leaves 12 there), so callers must go by the result.
bool parse_int(const std::string& s, std::int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

// Held (never released) until the process ends.
bool hold_data_folder(const std::string& dir) {
  // The descriptor is deliberately left open, because closing it would drop the lock; the kernel
  // releases it when the process ends, even after a crash, so a leftover lock file does not block
  // the next start. O_CLOEXEC keeps a program started with exec from inheriting the lock. The
  // folder must already exist, since open creates only the file.
  int fd = ::open((std::filesystem::path(dir) / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
  // LOCK_NB makes a second process fail at once instead of waiting for the first to end.
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Returns 2, the exit status for a wrong command line; failures once the work has begun return 1.
// Callers write `return fail(...)`, as this does not end the process itself.
int fail(const std::string& msg) {
  std::fprintf(stderr, "vansig-cloud: %s\n\n%s", msg.c_str(), kUsage);
  return 2;
}

}  // namespace

// Works in three stages: reads the options into plain structs, checks the combinations that no
// single option can judge, then runs one of the two commands. Nothing is opened or created before
// the options have passed, so a mistyped command leaves the disk untouched.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help that was asked for goes to standard output with status 0; a call without arguments is an
  // error, so the same text goes to standard error with status 2.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] != "serve" && args[0] != "invite") return fail("unknown command " + args[0]);

  // Both structs start with their built-in defaults, and an option overwrites only its own field.
  cloud::ServerOptions server;
  cloud::Limits limits;
  std::string data, postgres, media_dir, media_config;
  std::vector<cloud::ListenAddress> listen;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // A reference into `args`, not to position i: it still names the option after value() has
    // moved i on to the argument, which the error message below relies on. The vector must not
    // grow inside this loop.
    const std::string& a = args[i];
    // Takes the next argument as it stands, whatever it begins with, and advances the loop's own
    // index so that it is not read again as an option. False means the command line ended.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto number = [&](std::int64_t& out) {
      std::string v;
      return value(v) && parse_int(v, out);
    };
    std::int64_t n = 0;
    bool ok = true;
    // Each branch sets `ok` and leaves the complaint to the check after the chain. A repeated
    // option replaces its earlier value, except --listen, which collects. parse_int lets 0
    // through, so options that need at least 1 say so: --threads 0 is refused although 0 in
    // ServerOptions means one per processor. Times are stored in milliseconds:
    // --media-grace-minutes 1440 becomes 1440 * 60'000 = 86'400'000, and --housekeeping-seconds
    // 300 becomes 300'000.
    if (a == "--data") ok = value(data);
    else if (a == "--listen") {
      std::string v;
      // A missing argument and an address that does not parse both end as nullopt, and so share
      // one error message.
      auto address = value(v) ? cloud::parse_listen_address(v) : std::nullopt;
      ok = address.has_value();
      if (ok) listen.push_back(*address);
    }
    else if (a == "--postgres") ok = value(postgres);
    else if (a == "--media") ok = value(media_dir);
    else if (a == "--media-config") ok = value(media_config);
    else if (a == "--tls-cert") ok = value(server.tls_cert);
    else if (a == "--tls-key") ok = value(server.tls_key);
    else if (a == "--public-url") ok = value(server.public_url);
    else if (a == "--trust-proxy") server.trust_proxy = true;
    else if (a == "--threads") { ok = number(n) && n > 0 && n <= 256; server.threads = static_cast<int>(n); }
    else if (a == "--blocking-threads") { ok = number(n) && n > 0 && n <= 256; server.blocking_threads = static_cast<int>(n); }
    else if (a == "--max-connections") { ok = number(n) && n > 0 && n <= 10'000'000; server.max_connections = static_cast<int>(n); }
    else if (a == "--upload-min-rate") { ok = number(n) && n > 0; server.upload_min_rate = n; }
    else if (a == "--upload-grace-seconds") { ok = number(n) && n <= 3600; server.upload_grace_seconds = static_cast<int>(n); }
    else if (a == "--limit-uploads-per-workspace") { ok = number(n) && n >= 1 && n <= 10000; limits.uploads_per_workspace = static_cast<int>(n); }
    else if (a == "--limit-uploads-per-address") { ok = number(n) && n >= 1 && n <= 100000; limits.uploads_per_address = static_cast<int>(n); }
    else if (a == "--limit-screens") { ok = number(n); limits.screens = n; }
    else if (a == "--limit-bytes") { ok = number(n); limits.bytes = n; }
    else if (a == "--limit-file-bytes") { ok = number(n); limits.file_bytes = n; }
    else if (a == "--poll-minutes") { ok = number(n) && n >= 1 && n <= 1440; limits.poll_minutes = static_cast<int>(n); }
    else if (a == "--limit-registrations") { ok = number(n) && n >= 1 && n <= 1000000; limits.registrations = static_cast<int>(n); }
    else if (a == "--claim-pause-ms") { ok = number(n) && n <= 10000; limits.claim_pause_ms = static_cast<int>(n); }
    else if (a == "--media-grace-minutes") { ok = number(n) && n <= 525600; limits.media_grace_ms = n * 60'000; }
    else if (a == "--housekeeping-seconds") { ok = number(n) && n >= 1 && n <= 86400; limits.housekeeping_every_ms = n * 1000; }
    else if (a == "--quiet-minutes") { ok = number(n) && n >= 1 && n <= 10080; limits.quiet_minutes = static_cast<int>(n); }
    else if (a == "--limit-failed-claims") { ok = number(n) && n >= 1 && n <= 1000000; limits.claim_failures_per_minute = static_cast<int>(n); }
    else if (a == "--limit-new-workspaces") { ok = number(n) && n >= 1 && n <= 1000000; limits.new_workspaces = static_cast<int>(n); }
    else if (a == "--invitation-only") limits.invitation_only = true;
    else if (a == "--idle-workspace-hours") { ok = number(n) && n <= 87600; limits.idle_workspace_ms = n * 3'600'000; }
    else if (a == "--limit-total-bytes") { ok = number(n); limits.total_bytes = n; }
    else if (a == "--keep-free-bytes") { ok = number(n); limits.keep_free_bytes = n; }
    else if (a == "--allow-empty-database") limits.allow_empty_database = true;
    else return fail("unknown option " + a);
    // Looked at after every option: branches store their number even when its range test fails,
    // and returning here keeps such a value from being used.
    if (!ok) return fail(a == "--listen" ? "--listen takes HOST:PORT with a numeric address, e.g. 0.0.0.0:8480 or [::]:8480"
                                         : "option " + a + " needs a valid value");
  }
  // Needed by both commands, even with --postgres, because the default media folder also lies
  // under it.
  if (data.empty()) return fail("--data DIR is required");
  // True when exactly one of the two is given. Both empty is allowed and means plain HTTP.
  if (server.tls_cert.empty() != server.tls_key.empty()) return fail("--tls-cert and --tls-key go together");
  while (!server.public_url.empty() && server.public_url.back() == '/') server.public_url.pop_back();
  if (!listen.empty()) server.listen = listen;
  if (!media_config.empty() && !cloud::is_s3_address(media_dir))
    return fail("--media-config goes with --media s3://BUCKET/PREFIX");
  // The folder or the object store the media live in.
  auto open_media = [&]() -> std::unique_ptr<cloud::MediaStore> {
    // Both commands call this inside their try block, so an exception from reading the settings or
    // opening the store ends as a logged fatal error with status 1.
    if (cloud::is_s3_address(media_dir))
      return std::make_unique<cloud::S3Store>(cloud::load_s3_config(media_dir, media_config));
    return std::make_unique<cloud::MediaFiles>(media_dir.empty() ? std::filesystem::path(data) / "media"
                                                                 : std::filesystem::path(media_dir));
  };

  // Works directly on the database and ends without starting a server or housekeeping. It does not
  // take the data folder's lock, so a running service does not make it fail there.
  if (args[0] == "invite") {
    try {
      std::unique_ptr<cloud::Database> db =
          postgres.empty() ? cloud::open_sqlite((std::filesystem::path(data) / "cloud.sqlite3").string())
                           : cloud::open_postgres(postgres);
      auto media = open_media();
      cloud::Service service(*db, *media, limits);
      std::string key = service.invite();
      // The explanation goes to standard error and the key alone to standard output, so a script
      // can capture the output and get nothing but the key.
      std::fprintf(stderr, "A new workspace. Give this key to the shop; it pastes it in Studio's settings:\n");
      std::printf("%s\n", key.c_str());
    } catch (const std::exception& e) {
      cloud::log_event("error", "fatal", {{"what", e.what()}});
      return 1;
    }
    return 0;
  }
  try {
    ::umask(027);
    // Has to come before the lock, whose file lies in this folder. A folder that already exists is
    // no error. The umask above is set first so that it covers everything created from here on: a
    // folder asked for with 0777 gets 0750, a file asked for with 0666 gets 0640.
    std::filesystem::create_directories(data);
    // The embedded database belongs to one process: what it keeps in memory (answers to polls,
    // uploads under way) is only right while no other process writes the same folder.
    if (postgres.empty() && !hold_data_folder(data)) {
      cloud::log_event("error", "fatal",
                       {{"what", "another vansig-cloud already serves " + data +
                                     " (with SQLite one process owns a data folder; use --postgres for several)"}});
      return 1;
    }
    // The order of declaration matters from here to the trimmer: each object is handed references
    // to earlier ones, and C++ destroys them in reverse, so the server goes before the service,
    // and the service before the media store and the database.
    std::unique_ptr<cloud::Database> db =
        postgres.empty() ? cloud::open_sqlite((std::filesystem::path(data) / "cloud.sqlite3").string())
                         : cloud::open_postgres(postgres);
    auto media = open_media();
    cloud::Service service(*db, *media, limits);
    cloud::HttpServer http(server, service);
    // The server needs the service as its Routes and the service needs the server's Wakeups, so
    // one link can only be made once both exist. It is made before housekeeping starts and before
    // run() takes requests, so neither begins without it.
    service.set_wakeups(&http.wakeups());
    service.prepare();
    service.start_housekeeping();
    cloud::HeapTrimmer trimmer;
    // Blocks here for the service's whole life, until SIGINT or SIGTERM. If it throws, for
    // instance because an address cannot be bound, control goes to the handler below without
    // passing shutdown().
    http.run();
    // Called while the server object still exists, so the Wakeups pointer given to the service is
    // still valid during the shutdown.
    service.shutdown();
  } catch (const std::exception& e) {
    // The local objects have already been destroyed when this runs; only the exception's text is
    // left to report.
    cloud::log_event("error", "fatal", {{"what", e.what()}});
    return 1;
  }
  return 0;
}
