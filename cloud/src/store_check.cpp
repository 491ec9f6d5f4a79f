// Before the service answers anyone: the database and the media store must belong together.
// A store folder that is not mounted looks just like an empty one, and a lost database file
// looks just like a new service; either would unpair every screen. Both are told apart by the
// marker written into the store when the store is made, whose identity the database keeps.
// The check reads one row and one small file, however much is stored.
#include <stdexcept>

#include "clock.hpp"
#include "crypto.hpp"
#include "log.hpp"
#include "service.hpp"

namespace cloud {

namespace {

struct StartRefused : std::runtime_error {
  StartRefused(std::string_view event, const std::string& what) : std::runtime_error(what) {
    log_event("error", event, {{"what", what}});
  }
};

}  // namespace

void Service::check_store() {
  const std::string where = media_.where();
  db_.with([&](Connection& c) {
    // Processes starting together on one PostgreSQL decide about the store one after another.
    bool shared = db_.engine() == "postgres";
    if (shared) c.query("SELECT pg_advisory_lock(7405117)");
    struct Unlock {
      Connection& c;
      bool shared;
      ~Unlock() {
        try {
          c.rollback();  // nothing when committed
          if (shared) c.query("SELECT pg_advisory_unlock(7405117)");
        } catch (...) {
        }
      }
    } unlock{c, shared};
    c.begin();
    auto known = c.query("SELECT value FROM service_facts WHERE name = 'store'");
    std::optional<std::string> marker = media_.marker();
    if (!known.empty()) {
      const std::string& id = known[0].text(0);
      if (!marker)
        throw StartRefused("media_store_missing",
                           "the media store " + where + " has no marker file (" + MediaStore::kMarkerName +
                               "): it is not mounted, or it is not the store this database belongs to. Mount "
                               "it (or give its place with --media), then start again. Nothing was changed.");
      if (*marker != id)
        throw StartRefused("media_store_foreign",
                           "the media store " + where + " belongs to another database (its marker says " +
                               *marker + ", this database expects " + id +
                               "). Give the right --media or database, then start again. Nothing was changed.");
      c.commit();
      return;
    }
    bool has_data = !c.query("SELECT id FROM workspaces LIMIT 1").empty() ||
                    !c.query("SELECT sha256 FROM media LIMIT 1").empty();
    if (!has_data && (marker || media_.looks_used())) {
      if (!limits_.allow_empty_database)
        throw StartRefused(
            "database_empty",
            "the database is empty, but the media store " + where +
                " shows that this service has run before: the database may be lost, damaged or not the "
                "right one. Restore it from the back-up and start again. To begin afresh on purpose "
                "(every screen must then be paired again), start once with --allow-empty-database.");
      log_event("warn", "database_empty_allowed",
                {{"media", where}, {"what", "starting on an empty database although the media store was used "
                                            "before, as --allow-empty-database asks: every screen must be "
                                            "paired again"}});
    }
    if (has_data && !marker) {
      // A database from before stores had markers: the store must show at least one file it
      // names before it is marked as the right one.
      auto some = c.query("SELECT sha256 FROM media LIMIT 20");
      bool seen = some.empty();
      for (const auto& r : some) seen = seen || media_.has(r.text(0));
      if (!seen)
        throw StartRefused("media_store_missing",
                           "the media store " + where + " holds none of the files the database names: it is "
                           "not mounted, or it is not the store of this database. Mount it (or give its place "
                           "with --media), then start again. Nothing was changed.");
    }
    std::string id = marker ? *marker : media_.write_marker("store-" + to_hex(random_bytes(12)));
    c.query("INSERT INTO service_facts (name, value) VALUES ('store', ?)", {id});
    c.commit();
    log_event("info", marker ? "media_store_adopted" : "media_store_marked", {{"media", where}, {"store", id}});
  });
}

}  // namespace cloud
