#include <utility>  // before Asio: its awaitable needs std::exchange

#include "http_server.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "blocking_pool.hpp"
#include "clock.hpp"
#include "connection_table.hpp"
#include "http_wire.hpp"
#include "log.hpp"
#include "wait_table.hpp"

namespace cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kFileChunk = 256 * 1024;
constexpr std::size_t kFirstRead = 4096;  // a request's first read; a bigger head reads on
constexpr std::size_t kFirstBodyChunk = 64 * 1024;  // grows while the client keeps it full
constexpr std::size_t kMostBodyChunk = 1024 * 1024;
constexpr std::uint64_t kDrainMost = 64 * 1024 * 1024;
// Times, as nginx sets them: keep-alive 75 s, 60 s to send a request's head or a piece of a body
// (here 30 s for the whole head), lingering close 30 s in all and 5 s per read.
constexpr auto kIdle = 75s;
constexpr auto kHeadTime = 30s;
constexpr auto kBodyPause = 60s;
constexpr auto kWriteTime = 30s;
constexpr auto kFileWriteTime = 120s;
constexpr auto kLingerTime = 30s;
constexpr auto kLingerRead = 5s;
// Out of descriptors: stop accepting this long (nginx's accept_mutex_delay), then try again.
constexpr auto kAcceptPause = 500ms;
// Idle connections ended at once when room is needed (nginx frees up to 32 reusable ones).
constexpr std::size_t kReclaimAtOnce = 32;
// Descriptors kept back from connections: database files, the store, the event loops.
constexpr long kReservedDescriptors = 64;

// How often a long poll looks at the database while changes may go unheard.
constexpr std::int64_t kUnheardLookMs = 3000;

using TlsStream = asio::ssl::stream<tcp::socket>;

// Takes the last entry, not the first: "a, b" leaves " b" after the comma, trimmed to "b". A value
// that is blank or ends in a comma gives an empty string, and the caller then keeps the socket's
// address.
std::string first_forwarded(const std::string& v) {
  // The proxy appends the address it saw last: that is the one it vouches for.
  auto comma = v.rfind(',');
  std::string s = comma == std::string::npos ? v : v.substr(comma + 1);
  auto b = s.find_first_not_of(' ');
  auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// How long a body may take: nginx's pause between two reads, and (as Apache's MinRate and
// Kestrel's minimum data rate) an average rate that must hold after a grace period.
struct BodyPace {
  Clock::time_point started = Clock::now();
  std::int64_t min_rate;
  std::chrono::seconds grace;
  Clock::time_point deadline(std::uint64_t received) const {
    auto earned = std::chrono::milliseconds(static_cast<std::int64_t>(received) * 1000 / min_rate);
    return std::min(Clock::now() + kBodyPause, started + grace + earned);
  }
};

// A warning that would repeat for every connection while a limit holds is written once a minute.
class Throttled {
 public:
  bool due() {
    auto now = steady_ms();
    auto last = last_.load();
    return now - last >= 60'000 && last_.compare_exchange_strong(last, now);
  }

 private:
  std::atomic<std::int64_t> last_{-60'000};
};

}  // namespace

std::optional<ListenAddress> parse_listen_address(const std::string& text) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  ListenAddress a{text.substr(0, colon), text.substr(colon + 1)};
  if (a.host.front() == '[') {
    if (a.host.size() < 3 || a.host.back() != ']') return std::nullopt;
    a.host = a.host.substr(1, a.host.size() - 2);
  } else if (a.host.find(':') != std::string::npos) {
    return std::nullopt;  // an IPv6 address needs its brackets
  }
  if (a.port.find_first_not_of("0123456789") != std::string::npos || a.port.size() > 5 || std::stoi(a.port) > 65535)
    return std::nullopt;
  beast::error_code ec;
  asio::ip::make_address(a.host, ec);
  if (ec) return std::nullopt;
  return a;
}

struct HttpServer::Impl {
  // One event loop per thread; a connection stays on the loop that accepted it, so its work
  // never hops between threads, and the loop's table tracks its deadline.
  struct Loop {
    ConnectionTable table;
    WaitTable waits;
    // Declared last, so destroyed first: the coroutines it still holds leave the tables above.
    asio::io_context ctx{1};
    // A parked wait's socket must go before its loop's context does.
    ~Loop() {
      for (auto* w : waits.take_all()) delete w;
    }
  };

  // Wakes the long waits of a key on every event loop: each loop finds its own in its table, so
  // nothing but a loop's own thread ever touches a wait.
  struct LoopWakeups final : Wakeups {
    std::vector<std::unique_ptr<Loop>>& loops;
    explicit LoopWakeups(std::vector<std::unique_ptr<Loop>>& l) : loops(l) {}
    void wake(const std::string& key) override {
      for (auto& l : loops) asio::post(l->ctx, [loop = l.get(), key] { loop->waits.wake(key); });
    }
    void wake_all() override {
      for (auto& l : loops) asio::post(l->ctx, [loop = l.get()] { loop->waits.wake_all(); });
    }
  };

  // A connection's own state, on the heap: a coroutine drives it while it reads and answers a
  // request; waiting for the next request or in a long wait it is only this record.
  struct ConnBase : ParkedWait {
    ConnBase(Impl& s, Loop& l, std::string p) : server(s), loop(l), peer(std::move(p)) { loop.table.add(track); }
    ~ConnBase() override {
      loop.waits.leave(*this);
      loop.table.remove(track);
      server.connection_ended();
    }
    Impl& server;
    Loop& loop;
    TrackedConnection track;
    std::string peer;
    beast::flat_buffer buf;
    Request req;           // used again by every request of the connection
    std::string head_out;  // the head of each answer
    // The request being answered: how, and the long wait it waits in.
    unsigned version = 11;
    bool keep_alive = false, body_unread = false;
    Clock::time_point started;
    std::optional<Wait> wait;
  };

  template <class Stream>
  struct Conn final : ConnBase {
    template <class... Args>
    Conn(Impl& s, Loop& l, std::string p, Args&&... args)
        : ConnBase(s, l, std::move(p)), stream(std::forward<Args>(args)...) {
      track.close = [this] {
        beast::error_code ec;
        stream.lowest_layer().close(ec);
      };
    }
    // Taken out of the wait table: a fresh coroutine looks again and answers.
    void look() override { asio::co_spawn(loop.ctx, server.drive(std::unique_ptr<Conn>(this)), asio::detached); }
    Stream stream;
  };

  ServerOptions opt;
  Routes& routes;
  asio::io_context io;  // acceptors and signals
  std::vector<std::unique_ptr<Loop>> loops;
  std::size_t next_loop = 0;
  std::optional<asio::ssl::context> tls;
  LoopWakeups wakeups{loops};
  std::size_t max_connections = 0;
  std::atomic<std::size_t> open_connections{0};
  std::atomic<int> accept_waiters{0};
  std::vector<asio::steady_timer*> waiting_accepts;  // io's thread only
  Throttled full_warning, accept_warning;
  // Declared last: stopped first, while the loops they hand answers back to still exist.
  std::unique_ptr<BlockingPool> blocking;  // database calls and small file work
  std::unique_ptr<BlockingPool> bulk;      // the bytes of uploads: hashing, writing, syncing

  Impl(ServerOptions o, Routes& r) : opt(std::move(o)), routes(r) {
    if (!opt.tls_cert.empty()) {
      tls.emplace(asio::ssl::context::tls_server);
      tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
      tls->use_certificate_chain_file(opt.tls_cert);
      tls->use_private_key_file(opt.tls_key, asio::ssl::context::pem);
    }
    // Made before anything can wake a wait (the change feed starts before the server runs).
    int n = opt.threads > 0 ? opt.threads : static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    for (int i = 0; i < n; ++i) loops.push_back(std::make_unique<Loop>());
  }
  ~Impl() {
    // The loops go first: the connections they still hold count themselves out of this.
    if (bulk) bulk->stop();
    if (blocking) blocking->stop();
    loops.clear();
  }

  // Fills `req` from a parsed head. A connection keeps one Request for all its requests, so
  // the strings' room is used again and a routine poll allocates nothing here.
  void fill_request(Request& req, const RequestHead& h, const std::string& peer) {
    req.method.assign(h.method_string());
    std::string_view target = h.target();
    auto q = target.find('?');
    req.path.assign(target.substr(0, q));
    req.query.assign(q == std::string_view::npos ? std::string_view{} : target.substr(q + 1));
    std::size_t n = 0;
    for (const auto& f : h) {
      if (n == req.headers.size()) req.headers.emplace_back();
      auto& [name, value] = req.headers[n++];
      name.assign(f.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      value.assign(f.value());
    }
    req.headers.resize(n);
    req.body.clear();
    req.content_length = 0;
    req.has_content_length = false;
    req.remote.assign(peer);
    std::string_view scheme = tls ? "https" : "http";
    if (opt.trust_proxy) {
      if (auto* f = req.header("x-forwarded-for"); f && !first_forwarded(*f).empty())
        req.remote = first_forwarded(*f);
      if (auto* p = req.header("x-forwarded-proto"); p && (*p == "https" || *p == "http"))
        scheme = *p == "https" ? "https" : "http";
    }
    if (!opt.public_url.empty()) {
      req.base_url.assign(opt.public_url);
    } else {
      const std::string* host = req.header("host");
      req.base_url.assign(scheme);
      req.base_url += "://";
      if (host && !host->empty()) {
        req.base_url += *host;
      } else {
        const auto& first = opt.listen.front();
        bool v6 = first.host.find(':') != std::string::npos;
        if (v6) req.base_url += '[';
        req.base_url += first.host;
        if (v6) req.base_url += ']';
        req.base_url += ':';
        req.base_url += first.port;
      }
    }
  }

  // What a plain connection's socket takes at once without waiting (the whole of most answers,
  // which fit its send buffer): no turn through the event loop for it. The rest, if any, goes out
  // by the asynchronous write. A TLS stream takes the asynchronous way for all of it.
  template <class Stream>
  static std::size_t write_at_once(Stream& stream, std::string_view head, std::string_view body) {
    if constexpr (std::is_same_v<Stream, tcp::socket>) {
      if (!stream.non_blocking()) return 0;
      beast::error_code ec;
      std::size_t n = body.empty() ? stream.write_some(asio::buffer(head), ec)
                                   : stream.write_some(std::array{asio::buffer(head), asio::buffer(body)}, ec);
      if (ec == asio::error::would_block) return 0;
      if (ec) throw beast::system_error(ec);
      return n;
    } else {
      return 0;
    }
  }

  // The bytes of a request that are already there, read without waiting; 0 when none are (the
  // caller then reads them asynchronously).
  template <class Stream>
  static std::size_t read_at_once(Stream& stream, beast::flat_buffer& buf, std::size_t most, beast::error_code& ec) {
    if constexpr (std::is_same_v<Stream, tcp::socket>) {
      if (!stream.non_blocking()) return 0;
      std::size_t n = stream.read_some(buf.prepare(most), ec);
      if (ec == asio::error::would_block) ec = {};
      return n;
    } else {
      return 0;
    }
  }

  template <class Stream>
  awaitable<void> write_response(Stream& stream, TrackedConnection& track, std::string& head, Response& res,
                                 unsigned version, bool keep_alive) {
    if (res.delay_ms > 0) {
      track.deadline = Clock::time_point::max();
      asio::steady_timer t(co_await asio::this_coro::executor);
      t.expires_after(std::chrono::milliseconds(res.delay_ms));
      beast::error_code ec;
      co_await t.async_wait(asio::redirect_error(use_awaitable, ec));
    }
    keep_alive = keep_alive && !res.close;
    if (!res.file) {
      // Head and body in one write: one system call for most answers.
      response_head(head, res, version, keep_alive, res.body.size());
      track.deadline = Clock::now() + kWriteTime;
      std::string_view body = res.head_only ? std::string_view() : std::string_view(res.body);
      std::size_t sent = write_at_once(stream, head, body);
      if (sent < head.size())
        co_await asio::async_write(stream, std::array{asio::const_buffer(head.data() + sent, head.size() - sent), asio::buffer(body)},
                                   use_awaitable);
      else if (sent < head.size() + body.size())
        co_await asio::async_write(stream, asio::buffer(body.substr(sent - head.size())), use_awaitable);
      co_return;
    }
    // A file, or a slice of it, read on a blocking-work thread piece by piece.
    std::string path = res.file->path;
    int fd = co_await blocking->run([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
      auto err = Response::error(500, "media_gone", "The file could not be read. Try again later.");
      err.close = true;
      co_await write_response(stream, track, head, err, version, false);
      co_return;
    }
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    response_head(head, res, version, keep_alive, res.file->length);
    track.deadline = Clock::now() + kWriteTime;
    co_await asio::async_write(stream, asio::buffer(head), use_awaitable);
    if (res.head_only) co_return;
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kFileChunk, std::max<std::uint64_t>(res.file->length, 1))));
    std::uint64_t sent = 0;
    while (sent < res.file->length) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), res.file->length - sent));
      auto at = static_cast<off_t>(res.file->offset + sent);
      track.deadline = Clock::time_point::max();
      ssize_t got = co_await blocking->run([&] { return ::pread(fd, chunk.data(), want, at); });
      if (got <= 0) throw beast::system_error(asio::error::eof);  // the answer cannot be finished
      track.deadline = Clock::now() + kFileWriteTime;
      co_await asio::async_write(stream, asio::buffer(chunk.data(), static_cast<std::size_t>(got)), use_awaitable);
      sent += static_cast<std::uint64_t>(got);
    }
  }

  // One look of a long wait at the database, again while it was woken during the look; nothing
  // when it is to wait on. The last look, at the deadline, always answers.
  template <class Stream>
  awaitable<std::optional<Response>> look_again(Conn<Stream>& c) {
    for (;;) {
      c.woken = false;
      bool final = steady_ms() >= c.wait->deadline_ms;
      auto r = co_await blocking->run([&] { return c.wait->check(final); });
      if (r) co_return r;
      if (final) co_return Response::error(500, "internal", "The service failed.");
      // Woken while it looked, or its time came: look again at once.
      if (c.woken || steady_ms() >= c.wait->deadline_ms) continue;
      co_return std::nullopt;
    }
  }

  // Parks a long wait in its loop's table: the coroutine that drove it ends, and the connection
  // is only its record until a wake-up or its time.
  template <class Stream>
  void park(std::unique_ptr<Conn<Stream>> c) {
    std::int64_t now = steady_ms();
    std::int64_t look_at = c->wait->deadline_ms;
    // Without a trusted change feed another process's change may go unheard: look again every
    // few seconds. With it, only a wake-up (or the deadline) makes this look again.
    bool heard = c->wait->feed_trusted && c->wait->feed_trusted();
    if (!heard) look_at = std::min(look_at, now + kUnheardLookMs);
    auto& waits = c->loop.waits;
    waits.park(*c.release(), look_at, now);
  }

  // Reads the rest of a body of `length` bytes and hands it over in pieces to `take` on a
  // blocking-work thread; `take` answers when the body is not wanted after all. The pieces start
  // small and grow while the client fills them, so a client that trickles holds little memory.
  enum class BodyEnd { whole, broken, refused };
  template <class Stream, class Take>
  awaitable<BodyEnd> read_body(Stream& stream, TrackedConnection& track, beast::flat_buffer& buf,
                               std::uint64_t length, Take take, std::optional<Response>& refusal) {
    BodyPace pace{Clock::now(), opt.upload_min_rate, std::chrono::seconds(opt.upload_grace_seconds)};
    std::uint64_t received = 0;
    std::vector<char> chunk;
    std::size_t filled = 0;
    auto hand_over = [&]() -> awaitable<bool> {
      track.deadline = Clock::time_point::max();
      refusal = co_await bulk->run([&] { return take(chunk.data(), filled); });
      filled = 0;
      co_return !refusal;
    };
    if (buf.size() > 0 && length > 0) {
      auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), length));
      chunk.assign(static_cast<const char*>(buf.data().data()), static_cast<const char*>(buf.data().data()) + n);
      buf.consume(n);
      filled = n;
      received = n;
      if (!co_await hand_over()) co_return BodyEnd::refused;
    }
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kFirstBodyChunk, std::max<std::uint64_t>(length - received, 1)));
    chunk.resize(size);
    while (received < length) {
      track.deadline = pace.deadline(received);
      std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size() - filled, length - received));
      beast::error_code ec;
      std::size_t n = co_await stream.async_read_some(asio::buffer(chunk.data() + filled, room),
                                                       asio::redirect_error(use_awaitable, ec));
      if (ec) co_return BodyEnd::broken;
      filled += n;
      received += n;
      if (filled == chunk.size() || received == length) {
        bool full = filled == chunk.size();
        if (!co_await hand_over()) co_return BodyEnd::refused;
        if (full && chunk.size() < kMostBodyChunk && received < length) chunk.resize(chunk.size() * 2);
      }
    }
    co_return BodyEnd::whole;
  }

  // After an answer sent before its request's body was read: read and drop what the client still
  // sends for a while, so that the closing connection does not reset (and lose) the answer on its
  // way. nginx calls this lingering close.
  template <class Stream>
  awaitable<void> linger(Stream& stream, TrackedConnection& track) {
    beast::error_code ec;
    if constexpr (std::is_same_v<Stream, tcp::socket>) stream.shutdown(tcp::socket::shutdown_send, ec);
    auto until = Clock::now() + kLingerTime;
    std::vector<char> sink(16 * 1024);
    for (;;) {
      track.deadline = std::min(until, Clock::now() + kLingerRead);
      co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
    }
  }

  // What reading and handling one request gave: an answer, or a long wait still to be waited
  // for; nothing when the connection ends without one.
  struct Handled {
    bool answered = false;
    Response res;
    std::optional<Wait> wait;
    unsigned version = 11;
    bool keep_alive = false, body_unread = false;
    Clock::time_point started;
  };

  // Reads one request and works out its answer. Apart from serve(), so that the parsers and the
  // head's arena live only while a request is read and handled, never through a long wait.
  template <class Stream>
  awaitable<Handled> read_and_handle(Stream& stream, TrackedConnection& track, beast::flat_buffer& buf, Request& req,
                                     std::string& head_out, const std::string& peer) {
    std::array<std::byte, 1024> head_space;  // room for a routine request's header fields
    track.deadline = Clock::now() + kHeadTime;
    // The head's fields live in the connection's arena (more, for a big head, from the heap),
    // given back whole when this request is done.
    std::pmr::monotonic_buffer_resource arena(head_space.data(), head_space.size());
    http::request_parser<http::empty_body, HeadAllocator> hp(std::piecewise_construct, std::make_tuple(),
                                                             std::make_tuple(HeadAllocator(&arena)));
    hp.header_limit(16 * 1024);
    hp.body_limit(std::numeric_limits<std::uint64_t>::max());  // Boost 1.74 reads none as "no body allowed"
    beast::error_code ec;
    if (buf.size() > 0) {
      // The head is most often in the buffer whole already: parsed here, without a turn through
      // the event loop; what is missing is read as the parser asks for it.
      buf.consume(hp.put(buf.data(), ec));
      if (ec == http::error::need_more) ec = {};
    }
    if (!ec && !hp.is_header_done())
      co_await http::async_read_header(stream, buf, hp, asio::redirect_error(use_awaitable, ec));
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
        ec == asio::error::bad_descriptor || ec == asio::error::connection_reset)
      co_return Handled{};
    if (ec) {
      // Not HTTP we can read: say so and hang up.
      auto bad = Response::error(400, "bad_request", "That request could not be read.");
      bad.close = true;
      co_await write_response(stream, track, head_out, bad, 11, false);
      co_await linger(stream, track);
      co_return Handled{};
    }
    auto& head = hp.get();
    unsigned version = head.version();
    bool keep_alive = head.keep_alive();
    fill_request(req, head, peer);
    if (auto cl = hp.content_length()) {
      req.content_length = *cl;
      req.has_content_length = true;
    }
    bool chunked = hp.chunked();
    bool body_unread = !hp.is_done();  // some of the body may still be on its way
    auto started = Clock::now();
    Response res;
    std::optional<Wait> wait;

    if (auto refused = refuse_framing(head)) {
      res = std::move(*refused);
    } else if (routes.streams_body(req)) {
      track.deadline = Clock::time_point::max();
      auto start = co_await blocking->run([&] { return routes.begin_upload(req); });
      const std::string* expect = req.header("expect");
      bool waits_for_continue = expect && beast::iequals(*expect, "100-continue");
      if (auto* refused = std::get_if<Response>(&start)) {
        res = std::move(*refused);
        if (chunked || (req.content_length > 0 && (waits_for_continue || req.content_length > kDrainMost))) {
          // The body is not wanted: a client waiting for "continue" will not send it, and a
          // big one is not worth reading. Either way this connection ends with the answer.
          res.close = true;
        } else if (req.content_length > 0) {
          // A client that sends at once reads the answer only after its body: take it in.
          std::optional<Response> none;
          auto drop = [](const char*, std::size_t) { return std::optional<Response>(); };
          if (co_await read_body(stream, track, buf, req.content_length, drop, none) != BodyEnd::whole) co_return Handled{};
          body_unread = false;
        }
      } else {
        auto sink = std::move(std::get<std::unique_ptr<UploadSink>>(start));
        if (waits_for_continue) {
          // The client waits for this before it sends the body (curl does for big files).
          static constexpr std::string_view go = "HTTP/1.1 100 Continue\r\n\r\n";
          track.deadline = Clock::now() + kWriteTime;
          co_await asio::async_write(stream, asio::buffer(go.data(), go.size()), use_awaitable);
        }
        std::optional<Response> refusal;
        auto take = [&sink](const char* data, std::size_t n) { return sink->write(data, n); };
        BodyEnd end = BodyEnd::broken;
        try {
          end = co_await read_body(stream, track, buf, req.content_length, take, refusal);
        } catch (const std::exception& e) {
          refusal = Response::error(503, "unavailable", "The file could not be stored. Try again in a minute.");
          log_event("error", "upload_failed", {{"what", e.what()}});
        }
        if (end != BodyEnd::whole) {
          track.deadline = Clock::time_point::max();
          co_await bulk->run([&] { sink->abort(); });
        }
        if (end == BodyEnd::broken && !refusal) {
          log_event(track.expired ? "warn" : "info", track.expired ? "upload_too_slow" : "upload_broken",
                    {{"path", req.path}, {"remote", req.remote}});
          co_return Handled{};
        }
        if (refusal) {
          res = std::move(*refusal);
          res.close = true;
        } else {
          body_unread = false;
          track.deadline = Clock::time_point::max();
          res = co_await bulk->run([&] { return sink->finish(); });
        }
      }
    } else if (req.has_content_length && req.content_length > opt.json_limit) {
      // Beast checks a declared length against the limit only before the header is read.
      res = Response::error(413, "too_big", "That request is too big.");
      res.close = true;
    } else {
      bool whole = true;
      if (body_unread) {
        // A body follows (JSON): the same parser reads on into a string. A request without
        // one (every poll) skips this step.
        http::request_parser<http::string_body, HeadAllocator> sp(std::move(hp));
        sp.body_limit(opt.json_limit);
        track.deadline = Clock::now() + kBodyPause;
        co_await http::async_read(stream, buf, sp, asio::redirect_error(use_awaitable, ec));
        if (ec == http::error::body_limit) {
          res = Response::error(413, "too_big", "That request is too big.");
          res.close = true;
          whole = false;
        } else if (ec == asio::error::eof || ec == http::error::partial_message || ec == asio::error::operation_aborted ||
                   ec == asio::error::bad_descriptor || ec == asio::error::connection_reset) {
          co_return Handled{};  // the client went away, or was too slow: nobody to answer
        } else if (ec) {
          // A body we cannot read (a bad chunk): say so and hang up.
          res = Response::error(400, "bad_request", "That request could not be read.");
          res.close = true;
          whole = false;
        } else {
          body_unread = false;
          req.body = std::move(sp.get().body());
        }
      }
      if (whole) {
        if (auto now = routes.answer_at_once(req)) {
          res = std::move(*now);
        } else {
          track.deadline = Clock::time_point::max();
          Reply reply = co_await blocking->run([&] { return routes.handle(req); });
          if (auto* w = std::get_if<Wait>(&reply))
            wait = std::move(*w);
          else
            res = std::move(std::get<Response>(reply));
        }
      }
    }
    co_return Handled{true, std::move(res), std::move(wait), version, keep_alive, body_unread, started};
  }


  // Writes one answer, logs it unless routine, and tells whether the connection goes on.
  template <class Stream>
  awaitable<bool> answer(Conn<Stream>& c, Response res) {
    beast::error_code ec;
    bool routine = res.status < 400 && (c.req.path == "/api/v1/player/show" ||
                                        c.req.path == "/api/v1/player/events" || c.req.path == "/healthz");
    if (!routine) {
      auto ms = std::chrono::duration<double, std::milli>(Clock::now() - c.started).count();
      // Paths carry screen ids and file hashes, never a secret; the one route with a token
      // in its path is logged without it.
      std::string logged_path = c.req.path.rfind("/api/v1/player/join/", 0) == 0
                                    ? std::string("/api/v1/player/join/…")
                                    : c.req.path;
      log_event(res.status >= 500 ? "error" : "info", "request",
                {{"method", c.req.method}, {"path", logged_path}, {"status", res.status},
                 {"ms", std::round(ms * 10) / 10}, {"remote", c.req.remote}});
    }
    if (c.body_unread) res.close = true;  // the connection cannot find where the next request starts
    co_await write_response(c.stream, c.track, c.head_out, res, c.version, c.keep_alive);
    c.req.body = std::string();  // a big body's room is not kept while the connection idles
    if (!c.keep_alive || res.close) {
      if (c.body_unread) co_await linger(c.stream, c.track);
      else if constexpr (std::is_same_v<Stream, tcp::socket>) c.stream.shutdown(tcp::socket::shutdown_send, ec);
      co_return false;
    }
    co_return true;
  }

  // Serves a connection's requests, each read, handled and answered in turn. A coroutine runs
  // only while there is work: waiting for a plain connection's next request is a wait for bytes
  // with a small handler that owns the connection, and a long wait is parked in the loop's table;
  // either starts this again. `readable`: bytes (or the end) have come.
  template <class Stream>
  awaitable<void> drive(std::unique_ptr<Conn<Stream>> c, bool readable = false) {
    try {
      for (;;) {
        if (c->wait) {
          auto res = co_await look_again(*c);
          if (!res) {
            park(std::move(c));
            co_return;
          }
          c->loop.waits.leave(*c);
          c->wait.reset();
          if (!co_await answer(*c, std::move(*res))) break;
          continue;
        }
        if (c->buf.size() == 0) {
          // Waiting for the next request: the connection may be ended to make room.
          c->track.idle = true;
          c->track.deadline = Clock::now() + kIdle;
          beast::error_code ec;
          std::size_t n = 0;
          if constexpr (std::is_same_v<Stream, tcp::socket>) {
            if (!readable) {
              // An idle connection holds no buffer and no coroutine: its handler starts one
              // when bytes are there (or ends it, closed to make room or past its time).
              if (c->buf.capacity() > 0) c->buf = beast::flat_buffer();
              auto& socket = c->stream;
              socket.async_wait(tcp::socket::wait_read, [this, c = std::move(c)](beast::error_code e) mutable {
                if (e) return;
                auto& ctx = c->loop.ctx;
                asio::co_spawn(ctx, drive(std::move(c), true), asio::detached);
              });
              co_return;
            }
            readable = false;
            // Bytes are there: read them without a turn through the loop.
            n = read_at_once(c->stream, c->buf, kFirstRead, ec);
          }
          if (n == 0 && !ec)
            n = co_await c->stream.async_read_some(c->buf.prepare(kFirstRead), asio::redirect_error(use_awaitable, ec));
          c->track.idle = false;
          if (ec) break;
          c->buf.commit(n);
        }
        auto handled = co_await read_and_handle(c->stream, c->track, c->buf, c->req, c->head_out, c->peer);
        if (!handled.answered) break;
        c->version = handled.version;
        c->keep_alive = handled.keep_alive;
        c->body_unread = handled.body_unread;
        c->started = handled.started;
        if (handled.wait) {
          // A long wait holds nothing it does not need: the read buffer is empty by now (a client
          // does not send ahead of an answer it waits for), the request keeps only what its
          // answer's log line names, and the wait is found by its key from before its first look.
          if (c->buf.size() == 0) c->buf = beast::flat_buffer();
          c->req.headers = {};
          c->req.query = std::string();
          c->req.base_url = std::string();
          c->wait = std::move(*handled.wait);
          c->key = c->wait->key;
          c->loop.waits.enter(*c);
          continue;
        }
        if (!co_await answer(*c, std::move(handled.res))) break;
      }
      if constexpr (!std::is_same_v<Stream, tcp::socket>) {
        c->track.deadline = Clock::now() + 5s;
        beast::error_code ec;
        co_await c->stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
      }
    } catch (const std::exception&) {
      // A client that went away mid-answer; nothing to keep.
    }
  }

  void connection_ended() {
    open_connections.fetch_sub(1);
    if (accept_waiters.load() > 0)
      asio::post(io, [this] {
        for (auto* t : waiting_accepts) t->cancel();
      });
  }

  awaitable<void> connection(tcp::socket socket, Loop& loop) {
    beast::error_code peer_ec;
    auto ep = socket.remote_endpoint(peer_ec);
    std::string peer = peer_ec ? "unknown" : ep.address().to_string();
    if (!tls) {
      // Reads and writes that can be done at once are done without waiting (the event loop's
      // own operations are unaffected); if the mode cannot be set, everything waits its turn.
      beast::error_code nb;
      socket.non_blocking(true, nb);
      co_await drive(std::make_unique<Conn<tcp::socket>>(*this, loop, std::move(peer), std::move(socket)));
      co_return;
    }
    auto c = std::make_unique<Conn<TlsStream>>(*this, loop, std::move(peer), std::move(socket), *tls);
    c->track.deadline = Clock::now() + kHeadTime;
    beast::error_code ec;
    co_await c->stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    co_await drive(std::move(c));
  }

  // Makes room: every loop ends its oldest idle connections.
  void reclaim_idle() {
    for (auto& l : loops) asio::post(l->ctx, [loop = l.get()] { loop->table.reclaim_idle(kReclaimAtOnce); });
  }

  awaitable<void> sweep(Loop& loop) {
    asio::steady_timer timer(loop.ctx);
    for (;;) {
      timer.expires_after(1s);
      beast::error_code ec;
      co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
      loop.table.sweep(Clock::now());
    }
  }

  // Looks at the long waits whose time has come.
  awaitable<void> tick(Loop& loop) {
    asio::steady_timer timer(loop.ctx);
    for (;;) {
      timer.expires_after(std::chrono::milliseconds(WaitTable::kTickMs));
      beast::error_code ec;
      co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
      for (auto* w : loop.waits.due(steady_ms())) w->look();
    }
  }

  // Waits (never spins) for a connection to end, or for `most` to pass.
  awaitable<void> pause_accepting(asio::steady_timer& pause, Clock::duration most) {
    waiting_accepts.push_back(&pause);
    accept_waiters.fetch_add(1);
    pause.expires_after(most);
    beast::error_code ec;
    co_await pause.async_wait(asio::redirect_error(use_awaitable, ec));
    accept_waiters.fetch_sub(1);
    std::erase(waiting_accepts, &pause);
  }

  awaitable<void> accept_loop(tcp::acceptor& acceptor) {
    asio::steady_timer pause(io);
    for (;;) {
      if (open_connections.load() >= max_connections) {
        // As HAProxy at maxconn: leave new clients in the kernel's queue until a connection
        // ends; as nginx, end idle connections to make room.
        if (full_warning.due())
          log_event("warn", "connections_full", {{"connections", open_connections.load()}, {"most", max_connections}});
        reclaim_idle();
        co_await pause_accepting(pause, 1s);
        continue;
      }
      Loop& loop = *loops[next_loop++ % loops.size()];
      tcp::socket socket(loop.ctx);
      beast::error_code ec;
      co_await acceptor.async_accept(socket, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        if (ec == asio::error::operation_aborted) co_return;
        if (ec == asio::error::connection_aborted) continue;
        // Out of descriptors (or kernel memory): the waiting connection stays queued; try again
        // after a pause instead of at once, which would fail the same way in a busy loop.
        if (accept_warning.due())
          log_event("warn", "accept_failed", {{"reason", ec.message()}, {"connections", open_connections.load()}});
        reclaim_idle();
        co_await pause_accepting(pause, kAcceptPause);
        continue;
      }
      open_connections.fetch_add(1);
      socket.set_option(tcp::no_delay(true), ec);
      asio::co_spawn(loop.ctx, connection(std::move(socket), loop), asio::detached);
    }
  }
};

HttpServer::HttpServer(ServerOptions options, Routes& routes)
    : impl_(std::make_unique<Impl>(std::move(options), routes)) {}
HttpServer::~HttpServer() = default;
Wakeups& HttpServer::wakeups() { return impl_->wakeups; }

namespace {

// Raises the soft descriptor limit to the hard one (as Go's runtime does) and tells how many
// descriptors there are.
long descriptor_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = std::min<rlim_t>(r.rlim_max, 1 << 20);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  return r.rlim_cur == RLIM_INFINITY ? (1L << 20) : static_cast<long>(r.rlim_cur);
}

}  // namespace

void HttpServer::run() {
  auto& impl = *impl_;
  auto& io = impl.io;
  long descriptors = descriptor_limit();
  impl.max_connections = impl.opt.max_connections > 0
                             ? static_cast<std::size_t>(impl.opt.max_connections)
                             : static_cast<std::size_t>(std::max(16L, (descriptors - kReservedDescriptors) / 2));
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  for (const auto& want : impl.opt.listen) {
    auto address = asio::ip::make_address(want.host);
    tcp::endpoint endpoint(address, static_cast<unsigned short>(std::stoi(want.port)));
    // "::" takes IPv4 too (as IPv4-mapped addresses), unless IPv4's own wildcard on the same
    // port is listed as well: then each family has its socket.
    bool dual = address.is_v6() && address.is_unspecified();
    for (const auto& other : impl.opt.listen)
      if (other.port == want.port && other.host == "0.0.0.0") dual = false;
    auto a = std::make_unique<tcp::acceptor>(io);
    a->open(endpoint.protocol());
    a->set_option(asio::socket_base::reuse_address(true));
    if (address.is_v6()) a->set_option(asio::ip::v6_only(!dual));
    a->bind(endpoint);
    a->listen(asio::socket_base::max_listen_connections);
    log_event("info", "listening",
              {{"address", endpoint.address().to_string()}, {"port", endpoint.port()}, {"ipv4_too", dual},
               {"tls", impl.tls.has_value()}, {"max_connections", impl.max_connections},
               {"descriptors", descriptors}});
    acceptors.push_back(std::move(a));
  }
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep;
  for (auto& l : impl.loops) {
    keep.push_back(asio::make_work_guard(l->ctx));
    asio::co_spawn(l->ctx, impl.sweep(*l), asio::detached);
    asio::co_spawn(l->ctx, impl.tick(*l), asio::detached);
  }
  impl.blocking = std::make_unique<BlockingPool>(static_cast<std::size_t>(std::max(1, impl.opt.blocking_threads)));
  // Apart, so that uploads syncing big files never leave a database call waiting for a thread;
  // and below the event loops' priority, so that hashing and writing uploads never hold up a
  // screen's poll on a busy machine.
  impl.bulk = std::make_unique<BlockingPool>(4, 10);
  for (auto& a : acceptors) asio::co_spawn(io, impl.accept_loop(*a), asio::detached);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const beast::error_code&, int sig) {
    log_event("info", "stopping", {{"signal", sig}});
    io.stop();
    for (auto& l : impl.loops) l->ctx.stop();
  });
  std::vector<std::thread> pool;
  for (auto& l : impl.loops) pool.emplace_back([&l] { l->ctx.run(); });
  io.run();
  for (auto& t : pool) t.join();
  impl.bulk->stop();
  impl.blocking->stop();
}

}  // namespace cloud
