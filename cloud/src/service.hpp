#pragma once
// The service's routes: the studio's workspace API and the screens' player API.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <unordered_map>

#include "database.hpp"
#include "http_types.hpp"
#include "media_files.hpp"
#include "poll_cache.hpp"

namespace cloud {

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
};

class Service final : public Routes {
 public:
  Service(Database& db, MediaFiles& media, Limits limits);
  ~Service() override;
  void set_wakeups(Wakeups* w) { wakeups_ = w; }
  // Creates the tables and tidies what a killed process left behind.
  void prepare();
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
  std::optional<std::string> workspace_of(const Request& req);
  Response get_workspace(const std::string& ws);
  Response list_screens(const Request& req, const std::string& ws);
  Response claim(const Request& req, const std::string& ws);
  Response create_for_card(const Request& req, const std::string& ws);
  Response rename(const Request& req, const std::string& ws, const std::string& id);
  Response remove(const std::string& ws, const std::string& id);
  Response publish(const Request& req, const std::string& ws, const std::string& id);
  Response identify(const Request& req, const std::string& ws, const std::string& id);

  // screen side
  Response register_screen(const Request& req);
  Response join(const Request& req, const std::string& token);
  Response poll_show(const Request& req);
  std::optional<Response> poll_from_memory(const Request& req);
  Response report(const Request& req);
  Reply events(const Request& req);
  Response media(const Request& req, const std::string& sha);
  Response health();

  std::int64_t bytes_used(Connection& c, const std::string& ws);
  std::int64_t screens_used(Connection& c, const std::string& ws);
  bool over_limit(const std::string& scope_a, const std::string& scope_b, int most);
  // Marks a file as freshly claimed by an upload (inside the caller's transaction).
  void claim_media(Connection& c, const std::string& sha256, std::int64_t size, std::int64_t now);
  void forget_old_attempts_and_strays();
  void remove_unused_media();
  // After a committed change to a screen (announced in its transaction with
  // Connection::announce_change): its long polls wake and its cached poll answer goes.
  void screen_changed(const std::string& screen_id);

  Database& db_;
  MediaFiles& media_;
  Limits limits_;
  Wakeups* wakeups_ = nullptr;
  PollCache poll_cache_;
  std::mutex key_cache_mutex_;
  std::unordered_map<std::string, std::string> key_cache_;  // key hash -> workspace id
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
