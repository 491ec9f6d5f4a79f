// A fleet of simulated screens against running vansig-cloud processes, each screen doing what the
// player does: register, wait to be paired, poll with If-None-Match at the X-Poll-After the service
// gives, report after every poll, keep a long wait open on /events, and fetch (and check) the files
// of a new show. As the player, every request goes on a connection of its own (the player's HTTP
// client opens one per request); --keep-alive keeps one connection per screen and purpose instead.
//
// The studio's side is simulated too: it pairs the screens in bulk, sends identify messages and
// publishes. The phases, one after another: pairing, a steady window (poll latency, memory, CPU),
// a publish to every screen, then the loss of one process (SIGKILL) and a publish through the other.
// A screen whose request fails at a process goes on at the other one, as behind a load balancer.
//
// The screens run on several threads (--threads), each screen on one of them alone; the studio's
// side has a thread of its own, so that its publishes go out at once however busy the screens are.
// Several simulators can play one fleet together (--peers with a shared --barrier folder): they
// meet before the steady window and before the publish, which they start at the same moment.
//
// Prints one "cloud-fleet ..." line per figure and "RESULT <seconds to the last screen> <ok>".
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/sha256.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;
using vansig::sha256_hex;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Timers woken early and the like: their error says nothing the code does not check itself.
boost::system::error_code ignored;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}


// What /proc says of a process: resident bytes and CPU seconds so far.
struct ProcFigures {
  double rss_bytes = 0, cpu_seconds = 0;
};
std::optional<ProcFigures> read_proc(int pid) {
  ProcFigures f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) f.rss_bytes = std::stod(line.substr(6)) * 1024;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string w; rest >> w;) fields.push_back(w);
  // After the name: state is field 3, utime 14 and stime 15 (so 11 and 12 here, from 0).
  if (fields.size() < 13) return std::nullopt;
  f.cpu_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return f;
}
int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  int ppid = -1;
  rest >> state >> ppid;
  return ppid;
}
// The database server's CPU: the postmaster and every backend it started.
double database_cpu(int postmaster) {
  if (postmaster <= 0) return 0;
  double sum = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      int pid = std::atoi(e->d_name);
      if (pid <= 0 || (pid != postmaster && parent_of(pid) != postmaster)) continue;
      if (auto f = read_proc(pid)) sum += f->cpu_seconds;
    }
    closedir(d);
  }
  return sum;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Options {
  int screens = 1000, workspaces = 10, wait_seconds = 25, window_seconds = 60, identify = 200;
  int threads = 4;       // for the screens; the studio's side has one more
  int index_base = 0;    // this simulator's first screen in the whole fleet (names, addresses)
  int peers = 1;         // simulators playing the fleet together, meeting in `barrier`
  std::string barrier;
  bool measure = true;   // this one reads the service's memory and CPU (one of the peers)
  int fleet_screens = 0; // the whole fleet, for the figures per screen; 0: `screens`
  int pair_seconds = 300;
  // Screens switched on a second (a larger fleet: the service asks the database at each poll of a
  // screen waiting for its pairing, every 5 s, so a fleet switched on at once is a storm of them).
  int screens_per_second = 10000;
  // The studio's claims under way at once. Claims into one workspace conflict in the database
  // (each counts the workspace's screens), so many at once for few workspaces are answered 503.
  int claimers = 32;
  std::vector<int> ports, pids;
  int postmaster = 0;
  std::size_t file_bytes_a = 16 * 1024, file_bytes_b = 48 * 1024;
  bool keep_alive = false, kill_phase = true, publish_per_screen = false;
};
Options opt;

struct Answer {
  int status = 0;
  std::string body, etag, poll_after;
};

// One connection slot: a stream to one process, opened for each request (or kept with --keep-alive).
struct Conn {
  explicit Conn(asio::any_io_executor ex) : stream(ex) {}
  beast::tcp_stream stream;
  int target = -1;
  bool open = false;
  std::atomic<bool>* reached_survivor = nullptr;  // set once a request went out to process 0 after process 1 was killed
  double connect_ms = 0;  // of the last request: the time its connection took to open
  void close() {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.socket().close(ec);
    open = false;
  }
};

// Counted by the screens on every thread; the samples under a lock of their own.
struct Stats {
  std::atomic<std::uint64_t> polls = 0, reports = 0, waits = 0, downloads = 0, failovers = 0, errors = 0,
                             refused_401 = 0;
  // A poll woken by the long wait (the show moved) that was answered "nothing new": such a screen
  // is not woken again for that show and has it only at its next timed poll.
  std::atomic<std::uint64_t> stale_after_wake = 0;
  std::atomic<bool> recording = false;
  std::mutex samples_mutex;
  std::vector<double> poll_ms, poll_304_ms, poll_connect_ms;  // while recording
};
Stats stats;

// Why requests failed, by kind ("connect: Connection refused"), and what the slowest screens of a
// publish did (each screen's steps while `tracing`), printed after each publish.
std::mutex failures_mutex;
std::map<std::string, std::uint64_t> failures;
void count_failure(const std::string& what, const beast::error_code& ec) {
  std::lock_guard lock(failures_mutex);
  ++failures[what + ": " + ec.message()];
}
std::atomic<bool> tracing = false;
std::atomic<std::int64_t> trace_t0_ns = 0;
std::mutex trace_mutex;

struct Counts {
  std::uint64_t polls, reports, waits, failovers, errors;
};
Counts counts() {
  return {stats.polls.load(), stats.reports.load(), stats.waits.load(), stats.failovers.load(), stats.errors.load()};
}
std::vector<tcp::endpoint> targets;
// One event loop per screen thread; a screen and its requests stay on one.
std::vector<std::unique_ptr<asio::io_context>> screen_contexts;
std::unique_ptr<std::atomic<bool>[]> target_dead;

// Sends one request on `c` to process `target` from `source`; a kept connection that the other side
// closed meanwhile is opened again once.
awaitable<std::optional<Answer>> exchange(Conn& c, int target, const asio::ip::address& source,
                                          http::request<http::string_body> req, std::chrono::seconds timeout) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = c.open && c.target == target;
    c.connect_ms = 0;
    if (!reused) {
      c.close();
      beast::error_code ec;
      c.stream.socket().open(tcp::v4(), ec);
      if (!ec) c.stream.socket().set_option(tcp::socket::reuse_address(true), ec);
      if (!ec) c.stream.socket().bind(tcp::endpoint(source, 0), ec);
      if (ec) {
        count_failure("socket", ec);
        co_return std::nullopt;
      }
      c.stream.expires_after(10s);
      auto connect_start = Clock::now();
      beast::error_code cec;
      co_await c.stream.async_connect(targets[target], asio::redirect_error(use_awaitable, cec));
      if (cec) {
        count_failure("connect", cec);
        c.close();
        co_return std::nullopt;
      }
      c.open = true;
      c.target = target;
      c.connect_ms = seconds_since(connect_start) * 1000;
    }
    req.set(http::field::host, "127.0.0.1");
    req.keep_alive(opt.keep_alive);
    req.prepare_payload();
    c.stream.expires_after(timeout);
    beast::error_code wec, rec;
    co_await http::async_write(c.stream, req, asio::redirect_error(use_awaitable, wec));
    if (!wec && c.reached_survivor && target == 0 && targets.size() > 1 && target_dead[1]) *c.reached_survivor = true;
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(16 * 1024 * 1024);
    if (!wec) co_await http::async_read(c.stream, buffer, parser, asio::redirect_error(use_awaitable, rec));
    if (wec || rec) {
      c.close();
      if (reused) continue;
      count_failure(wec ? "send" : "answer", wec ? wec : rec);
      co_return std::nullopt;
    }
    auto& res = parser.get();
    Answer a;
    a.status = static_cast<int>(res.result_int());
    a.body = std::move(res.body());
    if (auto it = res.find(http::field::etag); it != res.end()) a.etag = std::string(it->value());
    if (auto it = res.find("X-Poll-After"); it != res.end()) a.poll_after = std::string(it->value());
    if (!opt.keep_alive || !res.keep_alive()) c.close();
    co_return a;
  }
  co_return std::nullopt;
}

http::request<http::string_body> make_request(http::verb verb, std::string target, const std::string& bearer,
                                              std::optional<std::string> body = std::nullopt) {
  http::request<http::string_body> req{verb, target, 11};
  if (!bearer.empty()) req.set(http::field::authorization, "Bearer " + bearer);
  if (body) {
    req.set(http::field::content_type, "application/json");
    req.body() = std::move(*body);
  }
  return req;
}

struct ShowFile {
  std::string name, sha, bytes;
};
struct Show {
  std::string version;
  std::vector<ShowFile> files;
};
std::vector<Show> shows;
std::map<std::string, const ShowFile*> file_by_sha;

struct Screen;
// Screens waiting for the studio to claim their code; the studio's thread waits on the signal.
std::mutex claim_mutex;
std::deque<Screen*> claim_queue;
std::optional<asio::steady_timer> claim_signal;
std::optional<asio::any_io_executor> studio_executor;
void signal_claimers() {
  asio::post(*studio_executor, [] { claim_signal->cancel(); });
}

// One simulated screen, with the player's state.
struct Screen {
  Screen(asio::any_io_executor ex, int index)
      : index(index), home(index % static_cast<int>(targets.size())), poll(ex), wait(ex), wake(ex) {
    // Each screen has an address of its own in 127/8, as screens behind many households would.
    unsigned n = static_cast<unsigned>(opt.index_base + index) % 65000 + 1;
    source = asio::ip::make_address_v4((127u << 24) | (1u << 16) | n);
    poll.reached_survivor = wait.reached_survivor = &ok_after_kill;
  }
  // What the studio's thread reads of a screen is atomic; the rest is the screen's own (its
  // secret and code are written before it queues itself for a claim, under the queue's lock).
  int index;
  std::atomic<int> home;
  asio::ip::address source;
  Conn poll, wait;
  asio::steady_timer wake;
  std::string secret, code, etag, applied;
  std::string id, key;  // the studio's
  std::int64_t seq = 0;
  std::atomic<std::int64_t> show_seq = -1;
  std::atomic<bool> paired = false;
  bool want_round = false, claimed = false;
  // Which of `shows` the screen has (-1: none yet); `have_at` and `by_long_wait` are written before it.
  std::atomic<int> applied_show = -1;
  Clock::time_point have_at{};  // when `applied` came
  bool by_long_wait = false;
  Clock::time_point published_at{};  // when the studio's publish to this screen was answered
  bool publish_ok = false;
  std::atomic<std::int64_t> message_since_ns = 0;  // an identify message the studio sent (steady clock)
  std::atomic<double> message_ms = -1;
  std::atomic<bool> ok_after_kill = false;
  std::atomic<bool> in_wait = false;  // its long wait is out, not yet answered
  std::vector<std::string> steps;     // while tracing, under trace_mutex
  void step(const std::string& what) {
    if (!tracing) return;
    char at[32];
    std::snprintf(at, sizeof at, "%.2f s ", static_cast<double>(steady_ns() - trace_t0_ns) / 1e9);
    std::lock_guard lock(trace_mutex);
    steps.push_back(at + what);
  }
  bool waited_at_publish = false;     // the studio's: in_wait when the publish began

  void round_soon() {
    want_round = true;
    wake.cancel();
  }

  // A request from this screen to its process; a process that does not answer sends the screen to
  // the other one at once (a load balancer retrying an idempotent request on its next server).
  awaitable<std::optional<Answer>> call(Conn& c, http::request<http::string_body> req, std::chrono::seconds timeout) {
    auto a = co_await exchange(c, home, source, req, timeout);
    if (!a && targets.size() > 1) {
      ++stats.failovers;
      home = (home + 1) % static_cast<int>(targets.size());
      a = co_await exchange(c, home, source, req, timeout);
    }
    if (!a) ++stats.errors;
    co_return a;
  }

  awaitable<bool> fetch(const json& files) {
    for (const auto& f : files) {
      std::string sha = f.value("sha256", "");
      auto a = co_await call(poll, make_request(http::verb::get, "/api/v1/player/media/" + sha, secret), 60s);
      ++stats.downloads;
      if (!a || a->status != 200 || sha256_hex(a->body) != sha || a->body.size() != f.value("size", std::uint64_t{0})) {
        step(a ? "download answered " + std::to_string(a->status) : "download failed");
        co_return false;
      }
    }
    co_return true;
  }

  // The player's round: poll, take a new show, report. Returns the seconds until the next one.
  awaitable<int> round(bool woken) {
    auto req = make_request(http::verb::get, "/api/v1/player/show", secret);
    if (!etag.empty()) req.set(http::field::if_none_match, etag);
    auto t0 = Clock::now();
    step(woken ? "poll (woken)" : "poll");
    auto a = co_await call(poll, req, 30s);
    ++stats.polls;
    step(a ? "poll answered " + std::to_string(a->status) + " " + a->etag : "poll failed");
    if (!a) co_return 30;
    if (stats.recording) {
      double ms = seconds_since(t0) * 1000;
      std::lock_guard lock(stats.samples_mutex);
      stats.poll_ms.push_back(ms);
      if (a->status == 304) stats.poll_304_ms.push_back(ms);
      stats.poll_connect_ms.push_back(poll.connect_ms);
    }
    // The ETag carries the show's sequence number ("<screen>.<seq>.<poll>"): "nothing new" below the
    // one the long wait told is an old answer.
    if (woken && a->status == 304) {
      auto first = a->etag.find('.'), second = a->etag.rfind('.');
      std::int64_t told = show_seq;
      if (first != std::string::npos && second > first && std::atoll(a->etag.c_str() + first + 1) < told)
        ++stats.stale_after_wake;
    }
    int after = 120;
    try {
      after = std::stoi(a->poll_after);
    } catch (...) {
    }
    if (a->status == 401) {
      ++stats.refused_401;
      co_return 1;
    }
    if (a->status == 200) {
      json j = json::parse(a->body, nullptr, false);
      if (!j.is_object()) co_return 10;
      paired = j.value("paired", false);
      std::string new_etag = a->etag;
      if (paired && j.contains("show") && j["show"].is_object()) {
        std::string version = j["show"].value("version", "");
        if (version != applied) {
          if (co_await fetch(j["show"]["files"])) {
            applied = version;
            have_at = Clock::now();
            by_long_wait = woken;
            int which = -1;
            for (std::size_t i = 0; i < shows.size(); ++i)
              if (shows[i].version == version) which = static_cast<int>(i);
            applied_show.store(which, std::memory_order_release);
            step("has the show");
          } else {
            new_etag.clear();
            after = std::min(after, 10);
          }
        }
      }
      etag = paired ? new_etag : std::string();
    }
    json report{{"state", "playing"},
                {"playing", applied.empty() ? json(nullptr) : json(applied)},
                {"clock", std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count()}};
    co_await call(poll, make_request(http::verb::post, "/api/v1/player/report", secret, report.dump()), 30s);
    ++stats.reports;
    co_return after;
  }

  awaitable<void> rounds() {
    for (;;) {
      auto r = co_await call(poll, make_request(http::verb::post, "/api/v1/player/register", "",
                                                R"({"device": {"width": 1920, "height": 1080}, "player": "fleet"})"),
                             30s);
      if (r && r->status == 201) {
        json j = json::parse(r->body, nullptr, false);
        if (j.is_object()) {
          secret = j.value("secret", "");
          code = j.value("code", "");
        }
        if (!secret.empty()) break;
      }
      wake.expires_after(1s);
      co_await wake.async_wait(asio::redirect_error(use_awaitable, ignored));
    }
    {
      std::lock_guard lock(claim_mutex);
      claim_queue.push_back(this);
    }
    signal_claimers();
    asio::co_spawn(wake.get_executor(), events(), asio::detached);
    auto next = Clock::now();
    for (;;) {
      bool woken = std::exchange(want_round, false);
      if (woken || Clock::now() >= next) next = Clock::now() + std::chrono::seconds(co_await round(woken));
      if (want_round) continue;
      wake.expires_at(next);
      co_await wake.async_wait(asio::redirect_error(use_awaitable, ignored));
    }
  }

  awaitable<void> events() {
    asio::steady_timer pause(wake.get_executor());
    for (;;) {
      in_wait = true;
      auto a = co_await call(wait,
                             make_request(http::verb::get,
                                          "/api/v1/player/events?after=" + std::to_string(seq) +
                                              "&wait=" + std::to_string(opt.wait_seconds),
                                          secret),
                             std::chrono::seconds(opt.wait_seconds + 15));
      in_wait = false;
      ++stats.waits;
      bool answered = a && a->status == 200;
      if (tracing) step(a ? "wait answered " + std::to_string(a->status) + " " + a->body.substr(0, 40) : "wait failed");
      if (a && a->status == 401) round_soon();
      if (answered) {
        json j = json::parse(a->body, nullptr, false);
        if (j.is_object()) {
          if (j["seq"].is_number()) seq = j["seq"].get<std::int64_t>();
          if (j["show_seq"].is_number()) {
            auto s = j["show_seq"].get<std::int64_t>();
            if (s != show_seq) round_soon();
            show_seq = s;
          }
          if (auto since = message_since_ns.load(); since && j["message"].is_object()) {
            message_ms = static_cast<double>(steady_ns() - since) / 1e6;
            message_since_ns = 0;
          }
        }
      } else {
        pause.expires_after(2s);  // as the player, a few seconds after an error
        co_await pause.async_wait(asio::redirect_error(use_awaitable, ignored));
      }
    }
  }
};

std::vector<std::unique_ptr<Screen>> screens;
std::vector<std::string> workspace_keys;

std::string new_key(std::mt19937_64& rng) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string k = "vs_";
  for (int i = 0; i < 43; ++i) k += a[rng() % 64];
  return k;
}

// The studio's side: one connection of its own per worker, to a live process.
struct Studio {
  explicit Studio(asio::any_io_executor ex, int n) : conn(ex), n(n) {}
  Conn conn;
  int n;
  awaitable<std::optional<Answer>> send(http::request<http::string_body> req) {
    for (int i = 0; i < static_cast<int>(targets.size()); ++i) {
      int t = (n + i) % static_cast<int>(targets.size());
      if (target_dead[t]) continue;
      // The studio of each simulator from addresses of its own: the service limits uploads per address.
      unsigned peer = static_cast<unsigned>(opt.index_base / std::max(1, opt.screens)) % 250;
      auto src = asio::ip::make_address_v4((127u << 24) | (2u << 16) | (peer << 8) | static_cast<unsigned>(n + 1));
      if (auto a = co_await exchange(conn, t, src, req, 60s)) co_return a;
    }
    co_return std::nullopt;
  }
};

awaitable<void> sleep_for(Clock::duration d) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(d);
  co_await t.async_wait(asio::redirect_error(use_awaitable, ignored));
}

// Meets the other simulators of the fleet: each leaves a file named for the meeting in the barrier
// folder and waits for all of them; they go on together two seconds after the last one came, by
// the system clock (they share one machine). Alone it goes on at once. Answers the moment it went on.
awaitable<Clock::time_point> meet(const std::string& name) {
  if (opt.peers <= 1 || opt.barrier.empty()) co_return Clock::now();
  std::ofstream(opt.barrier + "/" + name + "." + std::to_string(opt.index_base)) << "here\n";
  for (;;) {
    int here = 0;
    std::int64_t last_ns = 0;
    if (DIR* d = opendir(opt.barrier.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string file = e->d_name;
        struct stat st {};
        if (!file.starts_with(name + ".") || ::stat((opt.barrier + "/" + file).c_str(), &st) != 0) continue;
        ++here;
        last_ns = std::max<std::int64_t>(last_ns, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
      }
      closedir(d);
    }
    if (here >= opt.peers) {
      auto at = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::nanoseconds(last_ns))) + 2s;
      co_await sleep_for(std::chrono::duration_cast<Clock::duration>(at - std::chrono::system_clock::now()));
      co_return Clock::now();
    }
    co_await sleep_for(100ms);
  }
}

// Runs `job(worker, item)` over items 0..count-1 with `workers` studio connections at once.
template <class Job>
awaitable<void> in_parallel(int workers, std::size_t count, Job job) {
  auto ex = co_await asio::this_coro::executor;
  std::size_t next = 0;
  int running = workers;
  asio::steady_timer all_done(ex, Clock::time_point::max());
  for (int w = 0; w < workers; ++w)
    asio::co_spawn(ex, [&, w]() -> awaitable<void> {
      Studio studio(ex, w);
      while (next < count) co_await job(studio, next++);
      if (--running == 0) all_done.cancel();
    }, asio::detached);
  co_await all_done.async_wait(asio::redirect_error(use_awaitable, ignored));
}

json show_body(const Show& s) {
  json files = json::array();
  for (const auto& f : s.files) files.push_back({{"name", f.name}, {"sha256", f.sha}, {"size", f.bytes.size()}});
  return {{"version", s.version}, {"name", "Fleet"}, {"files", files},
          {"settings", {{"seconds", 10}, {"fit", "contain"}, {"transition_ms", 600}, {"sound", false},
                        {"rotate_content", 0}, {"show", {{"name", "Fleet"}, {"version", s.version}, {"by", "fleet"}}}}}};
}

struct PublishResult {
  double last_s = -1, first_s = -1, puts_s = 0, p50_s = 0;
  double own_p50_s = 0, own_max_s = 0;  // from each screen's own publish being answered
  int have = 0, by_wait = 0, failed_puts = 0, refused_puts = 0;
  std::uint64_t stale = 0;  // polls woken by the long wait that were answered "nothing new"
  // Screens whose long wait was out when the publish began (the others were between two), and
  // the last of each to have the show.
  int waiting = 0;
  double last_waiting_s = 0, last_other_s = 0;
  std::size_t calls = 0;  // the studio's publish requests
};

void print_publish(const char* what, const PublishResult& p, int n) {
  std::printf("cloud-fleet %s: %d of %d screens have it (%d woken by their long wait); first %.2f s, median %.2f s, "
              "last %.2f s after the publish began: %.2f s for the %d screens in their long wait then, %.2f s for the "
              "%d others; the studio's %zu publishes took %.2f s (%d answered 503 and were sent again, %d failed three "
              "times); from its own publish's answer a screen had the show after %.2f s (median), %.2f s at most; "
              "%llu polls woken by the long wait were answered \"nothing new\"\n",
              what, p.have, n, p.by_wait, p.first_s, p.p50_s, p.last_s, p.last_waiting_s, p.waiting, p.last_other_s,
              p.have - p.waiting, p.calls, p.puts_s, p.refused_puts, p.failed_puts, p.own_p50_s, p.own_max_s,
              static_cast<unsigned long long>(p.stale));
}

// Publishes `show` to every screen and waits until every screen has it (or `limit` passes).
awaitable<PublishResult> publish(const Show& show, std::chrono::seconds limit, const std::string& meeting) {
  PublishResult r;
  const int which = static_cast<int>(&show - shows.data());
  auto has_it = [&](const Screen& s) { return s.applied_show.load(std::memory_order_acquire) == which; };
  std::string body = show_body(show).dump();
  for (auto& s : screens) s->publish_ok = false;
  auto stale0 = stats.stale_after_wake.load();
  auto t0 = co_await meet(meeting);
  for (auto& s : screens) s->waited_at_publish = s->in_wait;
  {
    std::lock_guard lock(failures_mutex);
    failures.clear();
  }
  {
    std::lock_guard lock(trace_mutex);
    for (auto& s : screens) s->steps.clear();
  }
  trace_t0_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
  tracing = true;
  if (opt.publish_per_screen) {
    r.calls = screens.size();
    co_await in_parallel(64, screens.size(), [&](Studio& st, std::size_t i) -> awaitable<void> {
      Screen& s = *screens[i];
      // A refused publish is sent again, as the person at the studio would press send again.
      for (int attempt = 0; attempt < 3; ++attempt) {
        auto a = co_await st.send(make_request(http::verb::put, "/api/v1/screens/" + s.id + "/show", s.key, body));
        if (a && a->status == 200) {
          s.published_at = Clock::now();
          s.publish_ok = true;
          co_return;
        }
        ++r.refused_puts;
        co_await sleep_for(1s);
      }
      ++r.failed_puts;
    });
  } else {
    // As the studio's "send to all": each workspace names its screens, up to 1,000 a call.
    std::map<std::string, std::vector<Screen*>> by_key;
    for (auto& s : screens) by_key[s->key].push_back(s.get());
    std::vector<std::vector<Screen*>> calls;
    for (auto& [key, list] : by_key)
      for (std::size_t at = 0; at < list.size(); at += 1000)
        calls.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(at),
                           list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), at + 1000)));
    r.calls = calls.size();
    // All at once, as a studio with a large fleet would send them.
    co_await in_parallel(static_cast<int>(calls.size()), calls.size(), [&](Studio& st, std::size_t i) -> awaitable<void> {
      auto& group = calls[i];
      json b = json::parse(body);
      b["screens"] = json::array();
      for (auto* s : group) b["screens"].push_back(s->id);
      for (int attempt = 0; attempt < 3; ++attempt) {
        auto a = co_await st.send(make_request(http::verb::post, "/api/v1/publish", group.front()->key, b.dump()));
        if (a && a->status == 200) {
          for (auto* s : group) {
            s->published_at = Clock::now();
            s->publish_ok = true;
          }
          co_return;
        }
        ++r.refused_puts;
        co_await sleep_for(1s);
      }
      ++r.failed_puts;
    });
  }
  r.puts_s = seconds_since(t0);
  for (;;) {
    r.have = 0;
    int waiting = 0;
    for (auto& s : screens) {
      r.have += has_it(*s);
      waiting += s->publish_ok && !has_it(*s);
    }
    if (waiting == 0 || Clock::now() - t0 > limit) break;
    co_await sleep_for(50ms);
  }
  std::vector<double> times, own;
  for (auto& s : screens)
    if (has_it(*s)) {
      double at = std::chrono::duration<double>(s->have_at - t0).count();
      times.push_back(at);
      double& last = s->waited_at_publish ? r.last_waiting_s : r.last_other_s;
      last = std::max(last, at);
      r.waiting += s->waited_at_publish;
      own.push_back(std::chrono::duration<double>(s->have_at - s->published_at).count());
      r.by_wait += s->by_long_wait;
    }
  r.stale = stats.stale_after_wake.load() - stale0;
  tracing = false;
  {
    std::lock_guard lock(failures_mutex);
    for (const auto& [what, count] : failures)
      std::printf("cloud-fleet failed requests while the show went out: %llu %s\n", static_cast<unsigned long long>(count),
                  what.c_str());
  }
  // The slowest screens' own story, to tell a slow service from a screen that was not woken.
  std::vector<Screen*> slow;
  for (auto& s : screens)
    if (has_it(*s) && s->have_at - t0 > 10s) slow.push_back(s.get());
  std::sort(slow.begin(), slow.end(), [](Screen* a, Screen* b) { return a->have_at > b->have_at; });
  std::lock_guard lock(trace_mutex);
  for (std::size_t i = 0; i < slow.size() && i < 3; ++i) {
    std::string story;
    for (const auto& st : slow[i]->steps) story += (story.empty() ? "" : "; ") + st;
    std::printf("cloud-fleet slow screen %d (%zu of %zu over 10 s): %s\n", slow[i]->index, i + 1, slow.size(), story.c_str());
  }
  if (!times.empty()) {
    r.first_s = percentile(times, 0);
    r.p50_s = percentile(times, 0.5);
    r.last_s = *std::max_element(times.begin(), times.end());
    r.own_p50_s = percentile(own, 0.5);
    r.own_max_s = *std::max_element(own.begin(), own.end());
  }
  co_return r;
}

struct Usage {
  double rss = 0, cpu = 0, db_cpu = 0;
};
Usage usage(bool live_only = true) {
  Usage u;
  if (!opt.measure) return u;
  for (std::size_t i = 0; i < opt.pids.size(); ++i) {
    if (live_only && target_dead[i]) continue;
    if (auto f = read_proc(opt.pids[i])) {
      u.rss += f->rss_bytes;
      u.cpu += f->cpu_seconds;
    }
  }
  u.db_cpu = database_cpu(opt.postmaster);
  return u;
}

awaitable<void> run(bool& ok) {
  auto ex = co_await asio::this_coro::executor;
  std::mt19937_64 rng(std::random_device{}());
  claim_signal.emplace(ex, Clock::time_point::max());
  int n = opt.screens;

  // Two shows with files of their own; every workspace uploads them.
  for (int s = 0; s < 2; ++s) {
    Show show{"20270104-12000" + std::to_string(s) + "-f1e" + std::to_string(s), {}};
    for (std::size_t size : {opt.file_bytes_a, opt.file_bytes_b}) {
      std::string bytes(size, '\0');
      for (auto& ch : bytes) ch = static_cast<char>(rng());
      show.files.push_back({"00" + std::to_string(show.files.size() + 1) + "-slide_10s.jpg", sha256_hex(bytes), bytes});
    }
    shows.push_back(std::move(show));
  }
  for (int w = 0; w < opt.workspaces; ++w) workspace_keys.push_back(new_key(rng));
  int upload_failures = 0;
  co_await in_parallel(4, workspace_keys.size(), [&](Studio& st, std::size_t w) -> awaitable<void> {
    for (const auto& show : shows)
      for (const auto& f : show.files) {
        auto req = make_request(http::verb::put, "/api/v1/media/" + f.sha, workspace_keys[w]);
        req.set(http::field::content_type, "image/jpeg");
        req.body() = f.bytes;
        auto a = co_await st.send(req);
        if (!a || (a->status != 200 && a->status != 201)) ++upload_failures;
      }
  });
  if (upload_failures) {
    std::printf("cloud-fleet: %d uploads failed\n", upload_failures);
    ok = false;
    co_return;
  }

  co_await meet("pairing");
  Usage before = usage();
  // Registration and pairing: screens come up in batches, the studio claims their codes.
  auto t_pair = Clock::now();
  int claim_failures = 0;
  bool claiming = true;
  int claimers_running = opt.claimers;
  for (int w = 0; w < opt.claimers; ++w)
    asio::co_spawn(ex, [&, w]() -> awaitable<void> {
      Studio st(ex, 100 + w);
      for (;;) {
        Screen* s = nullptr;
        {
          std::lock_guard lock(claim_mutex);
          if (!claim_queue.empty()) {
            s = claim_queue.front();
            claim_queue.pop_front();
          }
        }
        if (!s && !claiming) break;
        if (!s) {
          co_await claim_signal->async_wait(asio::redirect_error(use_awaitable, ignored));
          claim_signal->expires_at(Clock::time_point::max());
          continue;
        }
        s->key = workspace_keys[static_cast<std::size_t>(s->index % opt.workspaces)];
        json body{{"code", s->code}, {"name", "Screen " + std::to_string(opt.index_base + s->index + 1)}};
        for (int attempt = 0; attempt < 5 && !s->claimed; ++attempt) {
          auto a = co_await st.send(make_request(http::verb::post, "/api/v1/screens/claim", s->key, body.dump()));
          json j = a ? json::parse(a->body, nullptr, false) : json();
          if (a && a->status == 201 && j.is_object() && j["screen"].is_object()) {
            s->id = j["screen"].value("id", "");
            s->claimed = !s->id.empty();
          } else {
            co_await sleep_for(500ms);
          }
        }
        if (!s->claimed) ++claim_failures;
      }
      --claimers_running;
    }, asio::detached);
  for (int i = 0; i < n; ++i) {
    auto screen_ex = screen_contexts[static_cast<std::size_t>(i) % screen_contexts.size()]->get_executor();
    screens.push_back(std::make_unique<Screen>(screen_ex, i));
    asio::co_spawn(screen_ex, screens.back()->rounds(), asio::detached);
    // The screens come up a few hundred at a time, as a fleet switched on over a morning would.
    if (i % 50 == 49) co_await sleep_for(std::chrono::microseconds(50'000'000LL / opt.screens_per_second));
  }
  auto all_paired = [&] {
    for (auto& s : screens)
      if (!s->paired || s->show_seq < 0) return false;
    return true;
  };
  while (!all_paired() && seconds_since(t_pair) < opt.pair_seconds) co_await sleep_for(100ms);
  claiming = false;
  claim_signal->cancel();
  int paired = 0;
  const double fleet = opt.fleet_screens > 0 ? opt.fleet_screens : n;
  const double share = fleet / n;  // this simulator's counts, scaled to the whole fleet
  for (auto& s : screens) paired += s->paired;
  std::printf("cloud-fleet: %d of %d screens registered and paired in %.1f s (%d claims failed)\n", paired, n,
              seconds_since(t_pair), claim_failures);
  if (paired != n) {
    ok = false;
    co_return;
  }

  // The steady window: every screen polls about once a poll interval and keeps its long wait open.
  co_await sleep_for(3s);
  co_await meet("window");
  auto s0 = counts();
  Usage u0 = usage();
  auto w0 = Clock::now();
  {
    std::lock_guard lock(stats.samples_mutex);
    stats.poll_ms.clear();
    stats.poll_304_ms.clear();
    stats.poll_connect_ms.clear();
  }
  stats.recording = true;
  // Halfway through, the studio sends a message to some screens: it comes through their long wait.
  co_await sleep_for(std::chrono::seconds(opt.window_seconds / 2));
  std::vector<Screen*> told;
  for (int i = 0; i < opt.identify && i < n; ++i) told.push_back(screens[static_cast<std::size_t>(i) * n / std::max(1, std::min(opt.identify, n))].get());
  co_await in_parallel(8, told.size(), [&](Studio& st, std::size_t i) -> awaitable<void> {
    Screen* s = told[i];
    s->message_since_ns = steady_ns();
    co_await st.send(make_request(http::verb::post, "/api/v1/screens/" + s->id + "/identify", s->key,
                                  R"({"seconds": 30, "text": "Back soon"})"));
  });
  co_await sleep_for(std::chrono::seconds(opt.window_seconds - opt.window_seconds / 2));
  stats.recording = false;
  double window = seconds_since(w0);
  Usage u1 = usage();
  auto s1 = counts();
  auto polls = s1.polls - s0.polls, reports = s1.reports - s0.reports, waits = s1.waits - s0.waits;
  std::vector<double> poll_ms, poll_304_ms, poll_connect_ms;
  {
    std::lock_guard lock(stats.samples_mutex);
    poll_ms = stats.poll_ms;
    poll_304_ms = stats.poll_304_ms;
    poll_connect_ms = stats.poll_connect_ms;
  }
  std::vector<double> message_ms;
  for (auto* s : told)
    if (s->message_ms >= 0) message_ms.push_back(s->message_ms);
  double cpu = u1.cpu - u0.cpu, db_cpu = u1.db_cpu - u0.db_cpu;
  std::printf("cloud-fleet poll: p50 %.2f ms, p99 %.2f ms (%zu polls in %.0f s, %zu of them answered 304 with p99 %.2f ms; "
              "opening the connection p99 %.2f ms, slowest %.0f ms; %llu reports, %llu long waits, %llu errors)\n",
              percentile(poll_ms, 0.5), percentile(poll_ms, 0.99), poll_ms.size(), window,
              poll_304_ms.size(), percentile(poll_304_ms, 0.99), percentile(poll_connect_ms, 0.99),
              percentile(poll_connect_ms, 1.0),
              static_cast<unsigned long long>(reports), static_cast<unsigned long long>(waits),
              static_cast<unsigned long long>(s1.errors - s0.errors));
  std::printf("cloud-fleet message through the long wait: %zu of %zu screens, p50 %.0f ms, slowest %.0f ms\n",
              message_ms.size(), told.size(), percentile(message_ms, 0.5), percentile(message_ms, 1.0));
  if (opt.measure) {
    std::printf("cloud-fleet memory: %.1f MB for the %zu service processes before the fleet, %.1f MB with it: %.0f bytes "
                "per screen\n",
                before.rss / 1e6, opt.pids.size(), u1.rss / 1e6, (u1.rss - before.rss) / fleet);
    std::printf("cloud-fleet CPU: %.2f s of the service in %.0f s = %.1f %% of a core per 1,000 screens "
                "(PostgreSQL %.1f %% more); %.3f ms per poll round (poll, report and the long waits between), "
                "%.3f ms per request%s\n",
                cpu, window, cpu / window * 100 / (fleet / 1000.0), db_cpu / window * 100 / (fleet / 1000.0),
                polls ? cpu / (static_cast<double>(polls) * share) * 1000 : 0,
                cpu / (static_cast<double>(polls + reports + waits) * share) * 1000,
                share > 1 ? " (this simulator's requests scaled to the fleet)" : "");
  }

  // A publish to every screen.
  auto p1 = co_await publish(shows[0], std::chrono::seconds(200), "publish");
  print_publish("publish", p1, n);
  ok = p1.have == n && p1.failed_puts == 0;
  std::printf("RESULT %.3f\n", p1.last_s);
  if (!opt.kill_phase || targets.size() < 2) co_return;

  // The loss of one process: every screen must go on at the other and take the next show there.
  int on_lost = 0;
  for (auto& s : screens) {
    on_lost += s->home == 1;
    s->ok_after_kill = s->home == 0;
  }
  auto f0 = stats.failovers.load();
  auto k0 = co_await meet("loss");  // every simulator sees the same process go (each kills it: the first one does)
  ::kill(opt.pids[1], SIGKILL);
  target_dead[1] = true;
  auto everyone_back = [&] {
    for (auto& s : screens)
      if (!s->ok_after_kill || s->home != 0) return false;
    return true;
  };
  while (!everyone_back() && seconds_since(k0) < 60) co_await sleep_for(50ms);
  double back_s = seconds_since(k0);
  int back = 0;
  for (auto& s : screens) back += s->ok_after_kill && s->home == 0;
  auto p2 = co_await publish(shows[1], std::chrono::seconds(200), "publish-after-loss");
  // What the studio sees afterwards: every screen still there, with the second show sent.
  int listed = 0, listed_with_show = 0;
  co_await in_parallel(4, workspace_keys.size(), [&](Studio& st, std::size_t w) -> awaitable<void> {
    auto a = co_await st.send(make_request(http::verb::get, "/api/v1/screens", workspace_keys[w]));
    if (!a || a->status != 200) co_return;
    json j = json::parse(a->body, nullptr, false);
    if (!j.is_object() || !j["screens"].is_array()) co_return;
    for (const auto& s : j["screens"]) {
      ++listed;
      if (s["published"].is_object() && s["published"].value("version", "") == shows[1].version) ++listed_with_show;
    }
  });
  Usage after = usage();
  bool lost_ok = back == n && p2.have == n && p2.failed_puts == 0 && listed == n && listed_with_show == n &&
                 stats.refused_401 == 0;
  std::printf("cloud-fleet loss of one process: killed the one %d screens used; %d of %d screens reached the other within "
              "%.2f s (%llu fail-overs); the next show reached %d of %d in %.2f s (%d publishes answered 503 and were sent again, %d failed three times; %.2f s at most from a screen's own); the studio lists "
              "%d screens, %d with that show; %llu answers 401; the survivor holds %.1f MB: %s\n",
              on_lost, back, n, back_s, static_cast<unsigned long long>(stats.failovers - f0), p2.have, n, p2.last_s,
              p2.refused_puts, p2.failed_puts, p2.own_max_s, listed, listed_with_show, static_cast<unsigned long long>(stats.refused_401),
              after.rss / 1e6, lost_ok ? "nothing lost" : "SOMETHING WAS LOST");
  ok = ok && lost_ok;
}

std::vector<int> numbers(const std::string& s) {
  std::vector<int> v;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');) v.push_back(std::stoi(part));
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--screens") opt.screens = std::stoi(value());
    else if (a == "--workspaces") opt.workspaces = std::stoi(value());
    else if (a == "--ports") opt.ports = numbers(value());
    else if (a == "--pids") opt.pids = numbers(value());
    else if (a == "--postmaster") opt.postmaster = std::stoi(value());
    else if (a == "--window-seconds") opt.window_seconds = std::stoi(value());
    else if (a == "--identify") opt.identify = std::stoi(value());
    else if (a == "--keep-alive") opt.keep_alive = true;
    else if (a == "--no-kill") opt.kill_phase = false;
    else if (a == "--publish-per-screen") opt.publish_per_screen = true;
    else if (a == "--threads") opt.threads = std::max(1, std::stoi(value()));
    else if (a == "--index-base") opt.index_base = std::stoi(value());
    else if (a == "--peers") opt.peers = std::stoi(value());
    else if (a == "--barrier") opt.barrier = value();
    else if (a == "--no-measure") opt.measure = false;
    else if (a == "--fleet-screens") opt.fleet_screens = std::stoi(value());
    else if (a == "--pair-seconds") opt.pair_seconds = std::stoi(value());
    else if (a == "--screens-per-second") opt.screens_per_second = std::max(1, std::stoi(value()));
    else if (a == "--claimers") opt.claimers = std::clamp(std::stoi(value()), 1, 100);
    else {
      std::fprintf(stderr,
                   "usage: cloud_fleet --ports P1,P2 --pids PID1,PID2 [--postmaster PID] [--screens N] "
                   "[--workspaces W] [--window-seconds S] [--identify N] [--keep-alive] [--no-kill] [--publish-per-screen] "
                   "[--threads T] [--pair-seconds S] [--screens-per-second N] [--claimers N] [--peers P --barrier DIR --index-base I --fleet-screens N "
                   "[--no-measure]]\n");
      return 2;
    }
  }
  if (opt.ports.empty() || opt.ports.size() != opt.pids.size()) {
    std::fprintf(stderr, "cloud_fleet: give --ports and --pids, one each per service process\n");
    return 2;
  }
  for (int p : opt.ports) targets.emplace_back(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(p));
  target_dead = std::make_unique<std::atomic<bool>[]>(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) target_dead[i] = false;
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
  asio::io_context ctx(1);  // the studio's side
  studio_executor = ctx.get_executor();
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  for (int t = 0; t < opt.threads; ++t) {
    screen_contexts.push_back(std::make_unique<asio::io_context>(1));
    keep_running.push_back(asio::make_work_guard(*screen_contexts.back()));
  }
  std::vector<std::thread> screen_threads;
  for (auto& c : screen_contexts) screen_threads.emplace_back([&c] { c->run(); });
  bool ok = false;
  asio::co_spawn(ctx, run(ok), [&](std::exception_ptr e) {
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        std::fprintf(stderr, "cloud_fleet: %s\n", x.what());
      }
    }
    ctx.stop();
  });
  ctx.run();
  std::fflush(stdout);
  // The screens' coroutines never end by themselves: leave without unwinding them.
  std::_Exit(ok ? 0 : 1);
}
