#include <utility>  // before Asio: its awaitable needs std::exchange

#include "http_server.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <limits>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "log.hpp"

namespace cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::uint64_t kDrainMost = 64 * 1024 * 1024;
constexpr std::uint64_t kBodyChunk = 1024 * 1024;

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How often a long poll looks at the database while changes may go unheard.
constexpr std::int64_t kUnheardLookMs = 3000;

class TimerWakeups final : public Wakeups {
 public:
  using TimerPtr = std::shared_ptr<asio::steady_timer>;
  void add(const std::string& key, const TimerPtr& t) {
    std::lock_guard lock(mutex_);
    waiting_[key].insert(t);
  }
  void remove(const std::string& key, const TimerPtr& t) {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return;
    it->second.erase(t);
    if (it->second.empty()) waiting_.erase(it);
  }
  void wake(const std::string& key) override {
    std::vector<TimerPtr> timers;
    {
      std::lock_guard lock(mutex_);
      auto it = waiting_.find(key);
      if (it == waiting_.end()) return;
      timers.assign(it->second.begin(), it->second.end());
    }
    for (auto& t : timers) asio::post(t->get_executor(), [t] { t->cancel(); });
  }
  void wake_all() override {
    std::vector<TimerPtr> timers;
    {
      std::lock_guard lock(mutex_);
      for (auto& [key, set] : waiting_) timers.insert(timers.end(), set.begin(), set.end());
    }
    for (auto& t : timers) asio::post(t->get_executor(), [t] { t->cancel(); });
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::set<TimerPtr>> waiting_;
};

template <class Stream>
beast::tcp_stream& lowest(Stream& s) {
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
    return s;
  else
    return beast::get_lowest_layer(s);
}

std::string first_forwarded(const std::string& v) {
  // The proxy appends the address it saw last: that is the one it vouches for.
  auto comma = v.rfind(',');
  std::string s = comma == std::string::npos ? v : v.substr(comma + 1);
  auto b = s.find_first_not_of(' ');
  auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

struct HttpServer::Impl {
  ServerOptions opt;
  Routes& routes;
  asio::io_context io;  // acceptors and signals
  // One event loop per thread; a connection stays on the loop that accepted it, so its work
  // never hops between threads.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::size_t next_loop = 0;
  std::optional<asio::ssl::context> tls;
  TimerWakeups wakeups;

  Impl(ServerOptions o, Routes& r) : opt(std::move(o)), routes(r) {
    if (!opt.tls_cert.empty()) {
      tls.emplace(asio::ssl::context::tls_server);
      tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
      tls->use_certificate_chain_file(opt.tls_cert);
      tls->use_private_key_file(opt.tls_key, asio::ssl::context::pem);
    }
  }

  Request make_request(const http::request_header<>& h, const std::string& peer) {
    Request req;
    req.headers.reserve(12);
    req.method = std::string(h.method_string());
    std::string target(h.target());
    auto q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = target.substr(q + 1);
    for (const auto& f : h) {
      std::string name(f.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      req.headers.emplace_back(std::move(name), std::string(f.value()));
    }
    req.remote = peer;
    std::string scheme = tls ? "https" : "http";
    if (opt.trust_proxy) {
      if (auto* f = req.header("x-forwarded-for"); f && !first_forwarded(*f).empty())
        req.remote = first_forwarded(*f);
      if (auto* p = req.header("x-forwarded-proto"); p && (*p == "https" || *p == "http"))
        scheme = *p;
    }
    if (!opt.public_url.empty()) {
      req.base_url = opt.public_url;
    } else {
      const std::string* host = req.header("host");
      req.base_url = scheme + "://" + (host && !host->empty() ? *host : opt.host + ":" + opt.port);
    }
    return req;
  }

  template <class Stream>
  awaitable<void> write_response(Stream& stream, Response& res, unsigned version, bool keep_alive) {
    if (res.delay_ms > 0) {
      asio::steady_timer t(co_await asio::this_coro::executor);
      t.expires_after(std::chrono::milliseconds(res.delay_ms));
      beast::error_code ec;
      co_await t.async_wait(asio::redirect_error(use_awaitable, ec));
    }
    if (!res.file) {
      // A short answer leaves on the deadline set for reading its request: one timer less.

      http::response<http::string_body> out{static_cast<http::status>(res.status), version};
      out.set(http::field::server, "vansig-cloud");
      for (auto& [k, v] : res.headers) out.set(k, v);
      out.keep_alive(keep_alive && !res.close);
      std::size_t n = res.body.size();
      if (!res.head_only) out.body() = std::move(res.body);
      out.prepare_payload();
      if (res.head_only) out.content_length(n);
      if (res.status == 304 || res.status == 204) out.erase(http::field::content_length);
      co_await http::async_write(stream, out, use_awaitable);
      co_return;
    }
    // A file, or a slice of it, streamed chunk by chunk.
    int fd = ::open(res.file->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      auto err = Response::error(500, "media_gone", "The file could not be read. Try again later.");
      co_await write_response(stream, err, version, false);
      co_return;
    }
    lowest(stream).expires_after(120s);
    http::response<http::buffer_body> out{static_cast<http::status>(res.status), version};
    out.set(http::field::server, "vansig-cloud");
    for (auto& [k, v] : res.headers) out.set(k, v);
    out.keep_alive(keep_alive && !res.close);
    out.content_length(res.file->length);
    out.body().data = nullptr;
    out.body().more = !res.head_only && res.file->length > 0;
    http::response_serializer<http::buffer_body> sr{out};
    std::vector<char> chunk(kChunk);
    std::uint64_t sent = 0;
    beast::error_code ec;
    co_await http::async_write_header(stream, sr, asio::redirect_error(use_awaitable, ec));
    while (!ec && !res.head_only && sent < res.file->length) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, res.file->length - sent));
      ssize_t got = ::pread(fd, chunk.data(), want, static_cast<off_t>(res.file->offset + sent));
      if (got <= 0) {
        ec = asio::error::eof;
        break;
      }
      sent += static_cast<std::uint64_t>(got);
      out.body().data = chunk.data();
      out.body().size = static_cast<std::size_t>(got);
      out.body().more = sent < res.file->length;
      lowest(stream).expires_after(120s);
      co_await http::async_write(stream, sr, asio::redirect_error(use_awaitable, ec));
      if (ec == http::error::need_buffer) ec = {};
    }
    ::close(fd);
    if (ec) throw beast::system_error(ec);
  }

  template <class Stream>
  awaitable<Response> wait_for(Wait w) {
    auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
    wakeups.add(w.key, timer);
    struct Leave {
      TimerWakeups& wk;
      std::string key;
      std::shared_ptr<asio::steady_timer> t;
      ~Leave() { wk.remove(key, t); }
    } leave{wakeups, w.key, timer};
    for (;;) {
      if (auto r = w.check(false)) co_return std::move(*r);
      std::int64_t left = w.deadline_ms - steady_ms();
      if (left <= 0) break;
      // Without a trusted change feed another process's change may go unheard: look again every
      // few seconds. With it, only a wake-up (or the deadline) makes this look again.
      bool heard = w.feed_trusted && w.feed_trusted();
      timer->expires_after(std::chrono::milliseconds(heard ? left : std::min<std::int64_t>(left, kUnheardLookMs)));
      beast::error_code ec;
      co_await timer->async_wait(asio::redirect_error(use_awaitable, ec));
    }
    auto r = w.check(true);
    co_return r ? std::move(*r) : Response::error(500, "internal", "The service failed.");
  }

  // Reads a body of `length` bytes (after the header Beast parsed) chunk by chunk into `take`,
  // which may throw to give up; false when the connection broke first. The bytes go straight
  // from the socket into a large buffer: a big upload costs few reads.
  template <class Stream, class Take>
  awaitable<bool> read_body(Stream& stream, beast::flat_buffer& buf, std::uint64_t length,
                            Take take) {  // by value: it must outlive the caller's expression
    std::uint64_t left = length;
    if (buf.size() > 0 && left > 0) {
      auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), left));
      take(static_cast<const char*>(buf.data().data()), n);
      buf.consume(n);
      left -= n;
    }
    std::vector<char> chunk(std::min<std::uint64_t>(kBodyChunk, std::max<std::uint64_t>(left, 1)));
    beast::error_code ec;
    while (left > 0) {
      lowest(stream).expires_after(60s);
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left));
      std::size_t n = co_await stream.async_read_some(asio::buffer(chunk.data(), want),
                                                       asio::redirect_error(use_awaitable, ec));
      if (ec) co_return false;
      take(chunk.data(), n);
      left -= n;
    }
    co_return true;
  }

  // Reads and drops a body that is not wanted.
  template <class Stream>
  awaitable<bool> drain(Stream& stream, beast::flat_buffer& buf, std::uint64_t length) {
    return read_body(stream, buf, length, [](const char*, std::size_t) {});
  }

  template <class Stream>
  awaitable<void> serve(Stream& stream) {
    beast::flat_buffer buf;
    beast::error_code peer_ec;
    auto ep = lowest(stream).socket().remote_endpoint(peer_ec);
    const std::string peer = peer_ec ? "unknown" : ep.address().to_string();
    for (;;) {
      lowest(stream).expires_after(75s);  // idle keep-alive connections are closed
      http::request_parser<http::empty_body> hp;
      hp.header_limit(16 * 1024);
      hp.body_limit(std::numeric_limits<std::uint64_t>::max());  // Boost 1.74 reads none as "no body allowed"
      beast::error_code ec;
      co_await http::async_read_header(stream, buf, hp, asio::redirect_error(use_awaitable, ec));
      if (ec == http::error::end_of_stream || ec == asio::error::eof ||
          ec == beast::error::timeout || ec == asio::error::connection_reset)
        co_return;
      if (ec) {
        // Not HTTP we can read: say so and hang up.
        auto bad = Response::error(400, "bad_request", "That request could not be read.");
        bad.close = true;
        co_await write_response(stream, bad, 11, false);
        co_return;
      }
      auto& head = hp.get();
      unsigned version = head.version();
      bool keep_alive = head.keep_alive();
      Request req = make_request(head, peer);
      if (auto cl = hp.content_length()) {
        req.content_length = *cl;
        req.has_content_length = true;
      }
      bool chunked = hp.chunked();
      auto started = std::chrono::steady_clock::now();
      Response res;
      std::string route_note;

      if (routes.streams_body(req)) {
        auto start = routes.begin_upload(req);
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
            if (!co_await drain(stream, buf, req.content_length)) co_return;
          }
        } else {
          auto sink = std::move(std::get<std::unique_ptr<UploadSink>>(start));
          if (waits_for_continue) {
            // The client waits for this before it sends the body (curl does for big files).
            http::response<http::empty_body> go{http::status::continue_, version};
            co_await http::async_write(stream, go, use_awaitable);
          }
          bool failed = true;
          try {
            failed = !co_await read_body(stream, buf, req.content_length,
                                         [&](const char* data, std::size_t n) { sink->write(data, n); });
          } catch (...) {
            failed = true;
          }
          if (failed) {
            sink->abort();
            log_event("info", "upload_broken", {{"path", req.path}, {"remote", req.remote}});
            co_return;
          }
          try {
            res = sink->finish();
          } catch (const std::exception& e) {
            log_event("error", "upload_failed", {{"what", e.what()}});
            res = Response::error(503, "unavailable", "The file could not be stored. Try again in a minute.");
          }
        }
      } else if (req.has_content_length && req.content_length > opt.json_limit) {
        // Beast checks a declared length against the limit only before the header is read.
        res = Response::error(413, "too_big", "That request is too big.");
        if (req.content_length > kDrainMost || !co_await drain(stream, buf, req.content_length)) res.close = true;
      } else {
        bool whole = true;
        if (!hp.is_done()) {
          // A body follows (JSON): the same parser reads on into a string. A request without
          // one (every poll) skips this step.
          http::request_parser<http::string_body> sp(std::move(hp));
          sp.body_limit(opt.json_limit);
          co_await http::async_read(stream, buf, sp, asio::redirect_error(use_awaitable, ec));
          if (ec == http::error::body_limit) {
            res = Response::error(413, "too_big", "That request is too big.");
            res.close = true;
            whole = false;
          } else if (ec == http::error::partial_message || ec == asio::error::eof ||
                     ec == beast::error::timeout || ec == asio::error::connection_reset) {
            co_return;  // the client went away: nobody to answer
          } else if (ec) {
            // A body we cannot read (a bad chunk): say so and hang up.
            res = Response::error(400, "bad_request", "That request could not be read.");
            res.close = true;
            whole = false;
          } else {
            req.body = std::move(sp.get().body());
          }
        }
        if (whole) {
          Reply reply = routes.handle(req);
          if (auto* w = std::get_if<Wait>(&reply))
            res = co_await wait_for<Stream>(std::move(*w));
          else
            res = std::move(std::get<Response>(reply));
        }
      }
      bool routine = res.status < 400 && (req.path == "/api/v1/player/show" ||
                                          req.path == "/api/v1/player/events" || req.path == "/healthz");
      if (!routine) {
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // Paths carry screen ids and file hashes, never a secret; the one route with a token
        // in its path is logged without it.
        std::string logged_path = req.path.rfind("/api/v1/player/join/", 0) == 0
                                      ? std::string("/api/v1/player/join/…")
                                      : req.path;
        log_event(res.status >= 500 ? "error" : "info", "request",
                  {{"method", req.method}, {"path", logged_path}, {"status", res.status},
                   {"ms", std::round(ms * 10) / 10}, {"remote", req.remote}});
      }
      co_await write_response(stream, res, version, keep_alive);
      if (!keep_alive || res.close) {
        beast::error_code ignored;
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
          stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        co_return;
      }
    }
  }

  awaitable<void> connection(tcp::socket socket) {
    try {
      if (tls) {
        beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
        beast::get_lowest_layer(stream).expires_after(30s);
        co_await stream.async_handshake(asio::ssl::stream_base::server, use_awaitable);
        co_await serve(stream);
        beast::error_code ec;
        co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
      } else {
        beast::tcp_stream stream(std::move(socket));
        co_await serve(stream);
      }
    } catch (const std::exception&) {
      // A client that went away mid-answer; nothing to keep.
    }
  }

  awaitable<void> accept_loop(tcp::acceptor& acceptor) {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket(*loops[next_loop++ % loops.size()]);
      co_await acceptor.async_accept(socket, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        if (ec == asio::error::operation_aborted) co_return;
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      auto ex = socket.get_executor();
      asio::co_spawn(ex, connection(std::move(socket)), asio::detached);
    }
  }
};

HttpServer::HttpServer(ServerOptions options, Routes& routes)
    : impl_(std::make_unique<Impl>(std::move(options), routes)) {}
HttpServer::~HttpServer() = default;
Wakeups& HttpServer::wakeups() { return impl_->wakeups; }

void HttpServer::run() {
  auto& io = impl_->io;
  tcp::resolver resolver(io);
  auto endpoints = resolver.resolve(impl_->opt.host, impl_->opt.port,
                                    tcp::resolver::passive | tcp::resolver::numeric_host);
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  for (const auto& e : endpoints) {
    auto a = std::make_unique<tcp::acceptor>(io);
    a->open(e.endpoint().protocol());
    a->set_option(asio::socket_base::reuse_address(true));
    if (e.endpoint().address().is_v6()) a->set_option(asio::ip::v6_only(true));
    a->bind(e.endpoint());
    a->listen(asio::socket_base::max_listen_connections);
    log_event("info", "listening",
              {{"address", e.endpoint().address().to_string()}, {"port", e.endpoint().port()},
               {"tls", impl_->tls.has_value()}});
    acceptors.push_back(std::move(a));
  }
  for (auto& a : acceptors) asio::co_spawn(io, impl_->accept_loop(*a), asio::detached);
  int n = impl_->opt.threads > 0 ? impl_->opt.threads
                                 : static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep;
  for (int i = 0; i < n; ++i) {
    impl_->loops.push_back(std::make_unique<asio::io_context>(1));
    keep.push_back(asio::make_work_guard(*impl_->loops.back()));
  }
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const beast::error_code&, int sig) {
    log_event("info", "stopping", {{"signal", sig}});
    io.stop();
    for (auto& l : impl_->loops) l->stop();
  });
  std::vector<std::thread> pool;
  for (auto& l : impl_->loops) pool.emplace_back([&l] { l->run(); });
  io.run();
  for (auto& t : pool) t.join();
}

}  // namespace cloud
