#include "s3_store.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "clock.hpp"
#include "crypto.hpp"
#include "log.hpp"
#include "s3_sign.hpp"

namespace cloud {

namespace {

[[noreturn]] void fail(const std::string& what, const S3Answer& a) {
  throw std::runtime_error(what + ": " + S3Client::describe(a));
}

// The text of the first <tag>...</tag> at or after `from`; `from` moves past it.
std::optional<std::string> element(const std::string& xml, const std::string& tag, std::size_t& from) {
  auto open = xml.find("<" + tag + ">", from);
  if (open == std::string::npos) return std::nullopt;
  auto start = open + tag.size() + 2;
  auto close = xml.find("</" + tag + ">", start);
  if (close == std::string::npos) return std::nullopt;
  from = close + tag.size() + 3;
  std::string text = xml.substr(start, close - start);
  // The five entities XML has; our keys never need more.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    auto semi = text.find(';', i);
    std::string e = semi == std::string::npos ? "" : text.substr(i, semi - i + 1);
    if (e == "&amp;") out += '&';
    else if (e == "&lt;") out += '<';
    else if (e == "&gt;") out += '>';
    else if (e == "&quot;") out += '"';
    else if (e == "&apos;") out += '\'';
    else { out += '&'; continue; }
    i = semi;
  }
  return out;
}

// "2009-10-12T17:50:30.000Z" in milliseconds since 1970; 0 when unreadable.
std::int64_t iso_ms(const std::string& t) {
  std::tm tm{};
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

// The bytes of one upload on their way from the service's network side to the store's request,
// through a small buffer: the studio is slowed to what the store takes, never the memory filled.
class S3Incoming final : public MediaStore::Incoming {
 public:
  S3Incoming(const S3Client& client, std::string sha, std::uint64_t size)
      : client_(client), expected_(std::move(sha)), size_(size),
        tmp_key_(client.config().key("tmp/up-" + to_hex(random_bytes(12)))) {
    sender_ = std::thread([this] { send(); });
  }
  ~S3Incoming() override { discard(); }

  void write(const char* data, std::size_t n) override {
    hash_.add({data, n});
    received_ += n;
    std::unique_lock lock(mutex_);
    while (n > 0) {
      changed_.wait(lock, [&] { return buffered_ < kBuffer || finished_; });
      // The store's request ended early (refused, or it broke): nothing more can be kept.
      if (finished_) throw std::system_error(EIO, std::generic_category(), "the object store took no more bytes");
      std::size_t take = std::min(n, kBuffer - buffered_);
      chunks_.emplace_back(data, take);
      buffered_ += take;
      data += take;
      n -= take;
      changed_.notify_all();
    }
  }
  std::uint64_t received() const override { return received_; }

  bool check(std::string& got) override {
    got = hash_.hex();
    bool match = got == expected_ && received_ == size_;
    {
      std::lock_guard lock(mutex_);
      // A mismatch ends the request short of its length: the store never makes the object.
      ended_ = true;
      abort_ = !match;
      changed_.notify_all();
    }
    join();
    if (!match) {
      discard();
      return false;
    }
    if (!result_.ok()) {
      auto a = result_;
      discard();
      fail("the object store did not keep an upload", a);
    }
    return true;
  }

  void place() override {
    const S3Config& c = client_.config();
    S3Client::Call copy;
    copy.method = "PUT";
    copy.key = c.key(expected_);
    copy.headers = {"x-amz-copy-source: " + sigv4_encode("/" + c.bucket + "/" + tmp_key_, true)};
    copy.timeout_seconds = 600;  // the store copies a large file inside itself
    S3Answer a = client_.send(copy);
    // A copy can fail after its 200 has gone out: the store then says so in the body.
    if (!a.ok() || a.body.find("<Error>") != std::string::npos) {
      discard();
      fail("the object store did not copy an upload into place", a);
    }
    remove_temporary();
  }

  void discard() override {
    {
      std::lock_guard lock(mutex_);
      if (!ended_) {
        ended_ = true;
        abort_ = true;
      }
      changed_.notify_all();
    }
    join();
    // The request may have completed before it was given up: then the temporary is there.
    if (result_.ok()) remove_temporary();
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;

  void send() {
    auto read = [this](char* out, std::size_t room) -> long {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !chunks_.empty() || ended_; });
      if (abort_) return -1;
      if (chunks_.empty()) return 0;
      std::string& front = chunks_.front();
      std::size_t n = std::min(room, front.size() - front_used_);
      std::memcpy(out, front.data() + front_used_, n);
      front_used_ += n;
      buffered_ -= n;
      if (front_used_ == front.size()) {
        chunks_.pop_front();
        front_used_ = 0;
      }
      changed_.notify_all();
      return static_cast<long>(n);
    };
    S3Answer a;
    try {
      a = client_.put_stream(tmp_key_, size_, read);
    } catch (const std::exception& e) {
      a.error = e.what();
    }
    std::lock_guard lock(mutex_);
    result_ = a;
    finished_ = true;
    changed_.notify_all();
  }

  void join() {
    if (sender_.joinable()) sender_.join();
  }

  void remove_temporary() {
    if (tmp_removed_) return;
    tmp_removed_ = true;
    S3Client::Call del;
    del.method = "DELETE";
    del.key = tmp_key_;
    S3Answer a = client_.send(del);
    // What is left is found by housekeeping later.
    if (!a.ok() && a.status != 404)
      log_event("warn", "upload_temporary_kept", {{"key", tmp_key_}, {"what", S3Client::describe(a)}});
  }

  const S3Client& client_;
  std::string expected_;
  std::uint64_t size_;
  std::string tmp_key_;
  Sha256 hash_;
  std::uint64_t received_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  std::size_t front_used_ = 0;
  std::size_t buffered_ = 0;
  bool ended_ = false;     // no more bytes will come
  bool abort_ = false;     // and the request is to be given up
  bool finished_ = false;  // the request is over; result_ holds its answer
  bool tmp_removed_ = false;
  S3Answer result_;
  std::thread sender_;
};

}  // namespace

S3Store::S3Store(S3Config config) : client_(std::move(config)) {}

std::string S3Store::where() const {
  const S3Config& c = client_.config();
  return "s3://" + c.bucket + (c.prefix.empty() ? "" : "/" + c.prefix) + " at " + c.endpoint;
}

bool S3Store::has(const std::string& sha256) const {
  S3Client::Call head;
  head.method = "HEAD";
  head.key = client_.config().key(sha256);
  S3Answer a = client_.send(head);
  if (a.status == 404) return false;
  if (!a.ok()) fail("cannot look for a file in the object store", a);
  return true;
}

bool S3Store::remove(const std::string& sha256) {
  S3Client::Call del;
  del.method = "DELETE";
  del.key = client_.config().key(sha256);
  S3Answer a = client_.send(del);
  if (!a.ok() && a.status != 404) fail("cannot remove a file from the object store", a);
  return true;
}

std::vector<S3Store::Listed> S3Store::list(const std::string& prefix, std::size_t most) const {
  std::vector<Listed> out;
  std::string token;
  for (;;) {
    S3Client::Call call;
    call.query = (token.empty() ? "" : "continuation-token=" + sigv4_encode(token, false) + "&") +
                 "list-type=2" + (most ? "&max-keys=" + std::to_string(most) : "") +
                 "&prefix=" + sigv4_encode(prefix, false);
    S3Answer a = client_.send(call);
    if (!a.ok()) fail("cannot list the object store", a);
    std::size_t at = 0;
    while (true) {
      auto contents = a.body.find("<Contents>", at);
      if (contents == std::string::npos) break;
      std::size_t end = a.body.find("</Contents>", contents);
      std::string one = a.body.substr(contents, end == std::string::npos ? std::string::npos : end - contents);
      std::size_t p = 0, q = 0;
      auto key = element(one, "Key", p);
      auto modified = element(one, "LastModified", q);
      if (key) out.push_back({*key, modified ? iso_ms(*modified) : 0});
      at = end == std::string::npos ? a.body.size() : end;
      if (most && out.size() >= most) return out;
    }
    std::size_t p = 0;
    auto truncated = element(a.body, "IsTruncated", p);
    p = 0;
    auto next = element(a.body, "NextContinuationToken", p);
    if (truncated != "true" || !next || next->empty() || *next == token) return out;
    token = *next;
  }
}

int S3Store::clear_leftovers() {
  const int minutes = client_.config().leftover_minutes;
  std::int64_t before = now_ms() - std::int64_t{minutes} * 60'000;
  int n = 0;
  for (const auto& e : list(client_.config().key("tmp/"), 0)) {
    // 0 minutes: every temporary is a leftover (stores round their times up to the second).
    if (minutes > 0 && e.modified_ms > before) continue;
    S3Client::Call del;
    del.method = "DELETE";
    del.key = e.key;
    if (client_.send(del).ok()) ++n;
  }
  return n;
}

std::optional<std::string> S3Store::marker() const {
  S3Client::Call get;
  get.key = client_.config().key(kMarkerName);
  S3Answer a = client_.send(get);
  if (a.status == 404) return std::nullopt;
  if (!a.ok()) fail("cannot read the media store's marker", a);
  std::string id = a.body.substr(0, a.body.find('\n'));
  if (id.empty() || id.size() > 100) throw std::runtime_error("the media store's marker in " + where() + " cannot be read");
  return id;
}

std::string S3Store::write_marker(const std::string& store_id) {
  // Object stores have no "create unless there": processes that start together decide about the
  // store one after another (the database's lock), so a marker read just before is the truth.
  if (auto there = marker()) return *there;
  S3Client::Call put;
  put.method = "PUT";
  put.key = client_.config().key(kMarkerName);
  put.body = store_id + "\n";
  S3Answer a = client_.send(put);
  if (!a.ok()) fail("cannot write the media store's marker", a);
  return marker().value_or(store_id);
}

bool S3Store::looks_used() const {
  const S3Config& c = client_.config();
  std::string tmp = c.key("tmp/"), mark = c.key(kMarkerName);
  for (const auto& e : list(c.prefix.empty() ? "" : c.prefix + "/", 3))
    if (e.key.rfind(tmp, 0) != 0 && e.key != mark) return true;
  return false;
}

bool S3Store::writable() const {
  S3Client::Call put;
  put.method = "PUT";
  put.key = client_.config().key("tmp/health-" + to_hex(random_bytes(8)));
  put.body = "ok";
  put.attempts = 1;
  put.timeout_seconds = 10;
  if (!client_.send(put).ok()) return false;
  S3Client::Call del;
  del.method = "DELETE";
  del.key = put.key;
  del.attempts = 1;
  del.timeout_seconds = 10;
  return client_.send(del).ok();
}

std::unique_ptr<MediaStore::Incoming> S3Store::incoming(const std::string& sha256, std::uint64_t size) {
  return std::make_unique<S3Incoming>(client_, sha256, size);
}

std::optional<MediaStore::Delivery> S3Store::deliver(const std::string& sha256, const std::string& method) const {
  // No look at the store first: the database says the file is there, and a file that is not is
  // the store's own 404 to the screen.
  return Delivery{{}, client_.presigned(method == "HEAD" ? "HEAD" : "GET", client_.config().key(sha256))};
}

}  // namespace cloud
