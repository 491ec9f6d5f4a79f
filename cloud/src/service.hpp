#pragma once
// The service's routes: the studio's workspace API and the screens' player API.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <unordered_map>

#include "database.hpp"
#include "http_types.hpp"
#include "media_store.hpp"
#include "poll_cache.hpp"

namespace cloud {

// A checked show on its way to screens (studio_api.cpp).
struct ShowToSend;
// The most screens one publish names: a workspace's publish to all goes in a few calls, and one
// call's transaction stays short.
constexpr std::size_t kMostScreensAPublish = 1000;

struct Limits {
  std::int64_t screens = 25;
  std::int64_t bytes = 5LL << 30;
  std::int64_t file_bytes = 1LL << 30;
  int poll_minutes = 2;
  int claim_failures = 5;        // per workspace and per address, in claim_window_ms
  std::int64_t claim_window_ms = 10 * 60 * 1000;
  int claim_pause_ms = 400;      // each wrong code is answered only after this pause
  int registrations = 30;        // per address in claim_window_ms
  // Media that no show names and nobody sent or published for this long are removed.
  std::int64_t media_grace_ms = 24LL * 60 * 60 * 1000;
  std::int64_t housekeeping_every_ms = 5 * 60 * 1000;
  // Uploads under way at once: the studio sends one file at a time, so a few cover a retry
  // that overlaps a broken upload, and several studios behind one address.
  int uploads_per_workspace = 4;
  int uploads_per_address = 8;
  // Wrong pairing codes over the whole service per minute: beyond it every claim waits, so that
  // rotating addresses and keys cannot guess faster.
  int claim_failures_per_minute = 30;
  int new_workspaces = 10;       // per address in claim_window_ms
  bool invitation_only = false;  // only keys made by `vansig-cloud invite` have a workspace
  // A workspace with no screen, no file and no invitation is forgotten this long after it was made.
  std::int64_t idle_workspace_ms = 24LL * 60 * 60 * 1000;
  std::int64_t total_bytes = 0;  // all stored media together; 0: no limit but the disk
  std::int64_t keep_free_bytes = 1LL << 30;  // free disk that uploads never take
  // Start on an empty database although the media store says the service ran before.
  bool allow_empty_database = false;
  // A screen that should play and has not reported for this long is "quiet" in the studio.
  int quiet_minutes = 15;
};

class Service final : public Routes {
 public:
  Service(Database& db, MediaStore& media, Limits limits);
  ~Service() override;
  void set_wakeups(Wakeups* w) { wakeups_ = w; }
  // Creates the tables if they are not there.
  void create_tables();
  // Creates the tables, checks that database and media store belong together and tidies what a
  // killed process left behind. Throws (with words for the operator) when it must not start.
  void prepare();
  // A workspace made by the operator: its key, to be pasted into a studio's settings.
  std::string invite();
  // True while every change made by any process is heard at once; false while changes may go
  // unheard (then whatever waits on changes must look at the database itself).
  bool feed_trusted() const { return poll_cache_.trusted(); }
  // Tidies now and then on a thread of its own: old pairing attempts, screens never paired,
  // unused media, uploads left behind by another process that died.
  void start_housekeeping();
  // Before the server goes: no more wake-ups from housekeeping or the change feed.
  void shutdown();
  // One round of tidying (also what the thread runs).
  void housekeeping();

  bool streams_body(const Request& head) const override;
  UploadStart begin_upload(const Request& head) override;
  Reply handle(const Request& req) override;
  std::optional<Response> answer_at_once(const Request& req) override;

 private:
  struct Screen;
  Reply route(const Request& req);

  // workspace side
  // The workspace of the request's key, made on first use; nullopt with `refused` set when the
  // key has none and may not make one.
  std::optional<std::string> workspace_of(const Request& req, std::optional<Response>& refused);
  Response get_workspace(const std::string& ws);
  Response list_screens(const Request& req, const std::string& ws);
  Response claim(const Request& req, const std::string& ws);
  Response create_for_card(const Request& req, const std::string& ws);
  Response rename(const Request& req, const std::string& ws, const std::string& id);
  Response remove(const std::string& ws, const std::string& id);
  Response publish(const Request& req, const std::string& ws, const std::string& id);
  // One show to many screens of the workspace in one call (and one transaction).
  Response publish_many(const Request& req, const std::string& ws);
  std::optional<Response> send_show(const Request& req, const std::string& ws, const std::vector<std::string>& ids,
                                    const ShowToSend& show, std::vector<nlohmann::json>& records);
  Response identify(const Request& req, const std::string& ws, const std::string& id);
  Response get_picture(const std::string& ws, const std::string& id);
  Response look(const Request& req, const std::string& ws, const std::string& id);
  Response get_played(const Request& req, const std::string& ws, const std::string& id);

  // screen side
  Response register_screen(const Request& req);
  Response join(const Request& req, const std::string& token);
  Response poll_show(const Request& req);
  std::optional<Response> poll_from_memory(const Request& req);
  Response report(const Request& req);
  Reply events(const Request& req);
  Response put_picture(const Request& req);
  Response media(const Request& req, const std::string& sha);
  Response health();

  std::int64_t bytes_used(Connection& c, const std::string& ws);
  std::int64_t screens_used(Connection& c, const std::string& ws);
  // Attempts recorded for `scope` after `since` (inside the caller's transaction, so that the
  // check and the record of a new attempt are one step).
  std::int64_t attempts(Connection& c, const std::string& scope, std::int64_t since);
  // A refusal when an upload of `size` bytes would go over the operator's limits; `held`: a
  // workspace holds the file already, so it takes no more of the stored total.
  std::optional<Response> room_for(std::int64_t size, bool held);
  // True when some workspace holds the file (inside the caller's transaction).
  bool held_by_a_workspace(Connection& c, const std::string& sha256);
  void check_store();
  void forget_idle_workspaces();
  // Marks a file as freshly claimed by an upload (inside the caller's transaction).
  void claim_media(Connection& c, const std::string& sha256, std::int64_t size, std::int64_t now);
  void forget_old_attempts_and_strays();
  void forget_old_played_hours();
  void remove_unused_media();
  // After a committed change to a screen (announced in its transaction with
  // Connection::announce_change): its long polls wake and its cached poll answer goes.
  void screen_changed(const std::string& screen_id);

  Database& db_;
  MediaStore& media_;
  Limits limits_;
  Wakeups* wakeups_ = nullptr;
  PollCache poll_cache_;
  std::mutex key_cache_mutex_;
  struct KnownKey {
    std::string workspace;
    std::int64_t at = 0;  // when it was read: another process may forget an idle workspace
  };
  std::unordered_map<std::string, KnownKey> key_cache_;  // key hash -> workspace
  std::atomic<std::int64_t> incoming_bytes_{0};  // uploads under way in this process
  std::atomic<std::int64_t> incoming_new_bytes_{0};  // of them, files no workspace holds yet
  // Uploads under way, per workspace and per client address.
  class UploadSlot;
  std::unique_ptr<UploadSlot> take_upload_slot(const std::string& ws, const std::string& address);
  std::mutex uploads_mutex_;
  std::unordered_map<std::string, int> uploads_by_workspace_, uploads_by_address_;
  std::thread housekeeper_;
  std::mutex housekeeping_mutex_;
  std::condition_variable housekeeping_wake_;
  bool stopping_ = false;

  friend class Upload;
};

}  // namespace cloud
