/*
 * Serves the studio's pages, the files its scope allows and its commands over HTTP on the loopback
 * address. start picks a free port and runs one io_context thread; accept_next gives a connection
 * its Session, which reads the headers, has admitted judge them, reads the body, routes it,
 * answers, and then reads again or lingers and closes. A window gets in by trading the one-time
 * key of open_address for a session cookie. Command callbacks may come from other threads, so they
 * post back to the server's thread, where session state is touched.
 */
#include "loopback/loopback_server.h"

#include <array>
#include <atomic>
#include <deque>
#include <fstream>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/args.h"
#include "core/utf8.h"
#include "loopback/byte_range.h"

namespace vansig {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kFilePiece = 256 * 1024;
// linger stops reading once it has dropped more than this, 1 MiB.
constexpr std::size_t kLingerBytes = 1u << 20;
constexpr std::string_view kStudioPrefix = "/studio/";
constexpr std::string_view kIpcPrefix = "/ipc/";
constexpr std::string_view kAssetPrefix = "/asset/";

// Each byte becomes two digits, high half first: 0x3f gives "3f". The 32 bytes used for the key
// and the session make 64 characters, none of which needs escaping in an address or a cookie.
std::string random_hex(std::size_t bytes) {
  std::random_device rd;  // the system's random source (rand_s on Windows)
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < bytes; ++i) {
    unsigned v = rd() & 0xff;
    s += kHex[v >> 4];
    s += kHex[v & 15];
  }
  return s;
}

// Compares in time that does not depend on where the texts first differ.
bool same_secret(std::string_view a, std::string_view b) {
  // Two empty texts do not match, so a missing cookie or key cannot equal a session that is not
  // set yet.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Returns a view into the header, valid only as long as the header is. From "a=1; b=2" the name
// "b" gives "2"; the '=' must follow the name directly, so a longer name that begins the same way
// is passed over.
std::string_view cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') return pair.substr(name.size() + 1);
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

// The value is returned as written, without percent decoding, which is enough for a key of hex
// digits.
std::string query_value(std::string_view target, std::string_view key) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto end = rest.find('&');
    std::string_view pair = rest.substr(0, end);
    if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=') return std::string(pair.substr(key.size() + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view std_view(beast::string_view v) { return {v.data(), v.size()}; }

}  // namespace

// The state behind the server and its sessions. Sessions use a plain reference to it, because they
// are held by ioc's handlers or by `waiting`, both members here; a command's callbacks hold a
// weak_ptr, since they can outlast the server.
struct LoopbackServer::Shared {
  LoopbackSite site;
  LoopbackLimits limits;
  std::string key = random_hex(32);
  bool key_spent = false;  // touched on the server's thread only, as is `session`
  // Empty until exchange_key succeeds; until then admitted lets through nothing but /open.
  std::string session;
  unsigned short port = 0;
  // Written by start before its thread exists and only read afterwards, so they need no lock.
  std::string host_ip, host_name, origin_ip, origin_name;
  // Not atomic: sessions come and go on the server's thread, or after that thread has ended.
  std::size_t connections = 0;
  std::atomic<int> in_hand{0};  // requests read and not yet answered
  std::atomic<std::chrono::steady_clock::rep> last_request{0};
  std::thread thread;
  // After the members the sessions use, so that it goes first: the handlers it still holds are
  // destroyed while the rest lives.
  net::io_context ioc{1};
  std::optional<tcp::acceptor> acceptor;
  // Sessions waiting for a command's answer (nothing else holds them meanwhile).
  std::unordered_map<void*, std::shared_ptr<void>> waiting;
};

namespace {

using Shared = LoopbackServer::Shared;
using Request = http::request<http::string_body>;

// One connection, whose requests are answered one after another. Each pending read or write holds
// a shared_ptr to the session, so it is destroyed once nothing is pending and no command is
// running for it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Shared& shared, std::weak_ptr<Shared> owner, tcp::socket socket)
      : shared_(shared), owner_(std::move(owner)), stream_(std::move(socket)) {
    ++shared_.connections;
  }
  ~Session() {
    // A session dropped with its request unanswered must still give back its count, or quiet_for
    // would stay false.
    done_with_request();
    --shared_.connections;
  }

  void start() { read(); }

 private:
  void read() {
    // A parser serves one message, so each request gets a new one with its limits set again.
    // buffer_ is kept, as it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.header_bytes));
    parser_->body_limit(shared_.limits.body_bytes);
    stream_.expires_after(shared_.limits.idle);
    // The headers first: a stranger is refused before a byte of its body is taken in.
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->on_header(ec);
    });
  }

  void on_header(beast::error_code ec) {
    if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large, "The request's headers are too long.", false);
    // A Content-Length past the limit stops the parser once it has read every header.
    const bool too_large = ec == http::error::body_limit;
    if (ec && !too_large) return close();
    keep_alive_ = parser_->get().keep_alive();
    // Counted before admitted runs, so a refused request also stays in hand until its refusal is
    // written.
    ++shared_.in_hand;
    in_hand_ = true;
    shared_.last_request = std::chrono::steady_clock::now().time_since_epoch().count();
    // When admitted returns false it has already started sending the refusal, so nothing else may
    // be written here.
    if (!admitted()) return;
    if (too_large) return refuse(http::status::payload_too_large, "This is more data than one command may carry.", false);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->on_body(ec);
    });
  }

  void on_body(beast::error_code ec) {
    // A chunked body announces no length, so its size can pass the limit only while it is being
    // read.
    if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "This is more data than one command may carry.", false);
    if (ec) return close();
    // The views route takes of the target point into request_, which stays in place until the next
    // request's body is in.
    request_ = parser_->release();
    route();
  }

  // Each check refuses before anything is read, run or served. True when the request may go on.
  bool admitted() {
    const auto& header = parser_->get();
    const std::string host(std_view(header[http::field::host]));
    const bool by_ip = host == shared_.host_ip;
    auto no = [this](http::status status, std::string sentence) {
      refuse(status, std::move(sentence), false);
      return false;
    };
    if (!by_ip && host != shared_.host_name) return no(http::status::misdirected_request, "Unknown host.");
    // The origin has to match the host in use: a page loaded by number must send the numeric
    // origin, one loaded by name the named one.
    own_origin_ = by_ip ? shared_.origin_ip : shared_.origin_name;

    const auto method = header.method();
    const bool reading = method == http::verb::get || method == http::verb::head;
    const std::string_view origin = std_view(header[http::field::origin]);
    // A request that can change something must say it comes from the studio; a read may leave it
    // out (a same-origin GET does) but never name another.
    if (!reading && origin != own_origin_) return no(http::status::forbidden, "Not from the studio.");
    if (reading && !origin.empty() && origin != own_origin_) return no(http::status::forbidden, "Not from the studio.");
    // A page on another port of this computer is "same-site" to a cookie, but not same-origin.
    const std::string_view fetch_site = std_view(header["Sec-Fetch-Site"]);
    // Browsers send "none" for a load that no page started, such as the window's first address. A
    // client that leaves the header out is judged by the other checks.
    if (!fetch_site.empty() && fetch_site != "same-origin" && fetch_site != "none")
      return no(http::status::forbidden, "Not from the studio.");
    if (header.find(http::field::upgrade) != header.end()) return no(http::status::bad_request, "No upgrades here.");

    // The first load brings no cookie, and no body either.
    if (path_of(std_view(header.target())) == "/open") {
      // This path returns before the cookie check, so a body is turned away here from its headers
      // alone, whether chunked or of declared length.
      if (parser_->chunked() || parser_->content_length().value_or(0) > 0)
        return no(http::status::payload_too_large, "The first load carries no data.");
      return true;
    }
    if (shared_.session.empty() || !same_secret(cookie_value(std_view(header[http::field::cookie]), LoopbackServer::kCookieName), shared_.session))
      return no(http::status::forbidden, "This window was not opened by the program.");
    return true;
  }

  void route() {
    const auto method = request_.method();
    const bool reading = method == http::verb::get || method == http::verb::head;
    const std::string_view target = std_view(request_.target());
    const std::string_view path = path_of(target);
    if (path == "/open") return exchange_key(target);
    // The prefix ends in a slash, so "/studio" alone would not match it and would be answered with
    // 404.
    if (path == "/" || path == "/studio") return redirect(std::string(kStudioPrefix), "");
    if (path.starts_with(kStudioPrefix)) {
      if (!reading) return refuse(http::status::method_not_allowed, "Only GET is answered here.", true);
      return serve_studio_file(path.substr(kStudioPrefix.size()));
    }
    if (path.starts_with(kAssetPrefix)) {
      if (!reading) return refuse(http::status::method_not_allowed, "Only GET is answered here.", true);
      return serve_asset(path.substr(kAssetPrefix.size()));
    }
    if (path.starts_with(kIpcPrefix)) {
      if (method != http::verb::post) return refuse(http::status::method_not_allowed, "Commands are sent with POST.", true);
      return run_command(path.substr(kIpcPrefix.size()));
    }
    refuse(http::status::not_found, "Not found.", true);
  }

  // The window's first load: the key is good once, and only for a plain top-level load.
  void exchange_key(std::string_view target) {
    // HEAD is refused too, and neither it nor a wrong key spends the key.
    if (request_.method() != http::verb::get || shared_.key_spent || !same_secret(query_value(target, "key"), shared_.key))
      return refuse(http::status::forbidden, "This window was not opened by the program.", false);
    shared_.key_spent = true;
    // From here on admitted asks for this value as the cookie, and the redirect takes the window
    // to an address without the key.
    shared_.session = random_hex(32);
    redirect(std::string(kStudioPrefix),
             std::string(LoopbackServer::kCookieName) + "=" + shared_.session + "; Path=/; HttpOnly; SameSite=Strict");
  }

  void redirect(const std::string& where, const std::string& cookie) {
    auto res = std::make_shared<http::response<http::string_body>>(http::status::see_other, request_.version());
    res->set(http::field::location, where);
    res->set(http::field::cache_control, "no-store");
    if (!cookie.empty()) res->set(http::field::set_cookie, cookie);
    res->keep_alive(keep_alive_);
    res->prepare_payload();
    send(res);
  }

  void serve_studio_file(std::string_view rest) {
    auto decoded = percent_decode(rest);
    // A text that cannot be decoded also leaves the path empty, but `decoded` is tested again
    // below, so it ends in 404 and not in index.html.
    std::string path = decoded.value_or("");
    if (path.empty()) path = "index.html";
    const EmbeddedFile* file = decoded && shared_.site.find_file ? shared_.site.find_file(path) : nullptr;
    auto res = std::make_shared<http::response<http::string_body>>(file ? http::status::ok : http::status::not_found,
                                                                  request_.version());
    res->set("Content-Security-Policy", shared_.site.content_policy ? shared_.site.content_policy(own_origin_) : "default-src 'none'");
    res->set("X-Content-Type-Options", "nosniff");
    res->set(http::field::cache_control, "no-store");
    res->keep_alive(keep_alive_);
    if (!file) {
      res->set(http::field::content_type, "text/plain; charset=utf-8");
      res->body() = "Not found.";
    } else {
      res->set(http::field::content_type, file->content_type);
      if (request_.method() == http::verb::get) res->body().assign(file->data, file->size);
    }
    res->prepare_payload();
    // prepare_payload has counted the empty body of a HEAD answer as 0; this puts back the length
    // a GET would carry.
    if (file && request_.method() == http::verb::head) res->content_length(file->size);
    send(res);
  }

  void serve_asset(std::string_view rest) {
    auto decoded = percent_decode(rest);
    std::optional<std::filesystem::path> real;
    if (decoded && !decoded->empty()) {
      std::filesystem::path requested = path_of_text(*decoded);
      // Relative paths never reach the scope, and what is opened below is the path the scope
      // resolved, not the one requested.
      if (requested.is_absolute() && shared_.site.scope) real = shared_.site.scope->resolve(requested);
    }
    if (!real) return refuse(http::status::not_found, "No such file among those the studio may show.", true);
    file_.open(*real, std::ios::binary);
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(*real, ec);
    if (!file_ || ec) {
      file_ = {};
      return refuse(http::status::not_found, "The file could not be opened.", true);
    }
    AskedRange range = asked_range(std_view(request_[http::field::range]), size);
    if (range.kind == AskedRange::Kind::Unsatisfiable) {
      file_ = {};
      auto res = text(http::status::range_not_satisfiable, "The asked part lies beyond the end of the file.");
      res->set(http::field::content_range, "bytes */" + std::to_string(size));
      return send(res);
    }
    std::uint64_t first = 0, length = size;
    auto& res = streamed_.emplace(http::status::ok, request_.version());
    if (range.kind == AskedRange::Kind::Part) {
      // For "bytes=200-499" of 1000 bytes, first is 200, length is 300 and the header says "bytes
      // 200-499/1000".
      first = range.first;
      length = range.last - range.first + 1;
      res.result(http::status::partial_content);
      res.set(http::field::content_range,
              "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size));
    }
    res.set(http::field::content_type, web_content_type(path_text(real->filename())));
    res.set(http::field::accept_ranges, "bytes");
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(keep_alive_);
    // The length is promised before any byte is read, which is why pump closes the connection when
    // the file turns out shorter.
    res.content_length(length);
    file_.seekg(static_cast<std::streamoff>(first));
    // With nothing left to read, a HEAD answer goes from its headers straight to the end of the
    // body.
    file_left_ = request_.method() == http::verb::head ? 0 : length;
    more_coming_ = false;
    start_stream();
  }

  // Takes a command in one of two forms. With x-body "raw" the body is data and the other x-
  // headers are its arguments; otherwise the body is a JSON object, and an empty body means no
  // arguments. The answer comes back later through answered.
  void run_command(std::string_view rest) {
    auto name = percent_decode(rest);
    if (!name) return refuse(http::status::bad_request, "Not a command name.", true);
    Call call;
    call.name = *name;
    bool progress = false;
    if (std_view(request_["x-body"]) == "raw") {
      for (const auto& field : request_) {
        std::string key(field.name_string());
        // Header names ignore case, so they are brought to one spelling for look-up: "X-Name"
        // becomes "x-name".
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key.starts_with("x-") && key != "x-body") call.headers[key] = std::string(field.value());
      }
      call.body = std::move(request_.body());
    } else {
      const std::string& body = request_.body();
      // With exceptions turned off, broken JSON gives a discarded value, which is not an object
      // and is refused on the next line.
      json args = body.empty() ? json::object() : json::parse(body, nullptr, false);
      if (!args.is_object()) return refuse(http::status::bad_request, "The command's arguments are not a JSON object.", true);
      if (auto p = args.find("progress"); p != args.end() && p->is_string()) {
        if (!is_channel_id(p->get<std::string>())) return refuse(http::status::bad_request, "Not a progress channel: " + p->dump(), true);
        progress = true;
      }
      call.args = std::move(args);
    }
    if (!shared_.site.run_call) return refuse(http::status::service_unavailable, "The program is not ready.", true);

    std::weak_ptr<Session> weak = shared_from_this();
    std::weak_ptr<Shared> owner = owner_;
    // Without this entry a session with no read or write pending would be destroyed when the
    // current handler returns. It is made before run_call because the answer's handler erases it.
    shared_.waiting[this] = shared_from_this();
    if (progress) {
      // Messages and the answer travel in one stream of JSON lines, so they arrive in the order
      // they were made, the answer last.
      call.progress = [weak, owner](const ordered_json& message) {
        auto server = owner.lock();
        if (!server) return;
        ordered_json line;
        line["progress"] = message;
        // The replace handler substitutes invalid UTF-8, where dump would otherwise throw. Line
        // breaks inside strings are escaped, so one message stays one line.
        std::string text = line.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
        net::post(server->ioc, [weak, text = std::move(text)]() mutable {
          if (auto self = weak.lock()) self->push_piece(std::move(text), true);
        });
      };
      auto& res = streamed_.emplace(http::status::ok, request_.version());
      res.set(http::field::content_type, "application/x-ndjson");
      res.set(http::field::cache_control, "no-store");
      res.keep_alive(keep_alive_);
      // The length is unknown until the command has answered, so the body goes out in chunks.
      res.chunked(true);
      more_coming_ = true;
      file_left_ = 0;
      start_stream();
    }
    stream_.expires_never();  // a card write takes as long as the card does
    shared_.site.run_call(std::move(call), [weak, owner, progress](Answer answer) {
      auto server = owner.lock();
      if (!server) return;  // the program is closing: nobody waits for this answer
      // post does not run its handler inside the call, so even an answer given at once is handled
      // after run_command has returned.
      net::post(server->ioc, [weak, progress, answer = std::move(answer)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        // `self` keeps the session alive past this erase; after that the writes begun by answered
        // hold it.
        self->shared_.waiting.erase(self.get());
        self->answered(std::move(answer), progress);
      });
    });
  }

  void answered(Answer answer, bool progress) {
    if (progress) {
      // Status 200 has already been chosen for the stream, so a failure travels as a line of its
      // own, {"failure":"..."}, in place of {"answer":...}.
      ordered_json line;
      if (!answer) line["failure"] = answer.error();
      else if (answer->kind == Reply::Kind::Bytes) line["failure"] = "The command answered bytes where a value was expected.";
      else line["answer"] = std::move(answer->value);
      return push_piece(line.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n", false);
    }
    if (!answer) return refuse(http::status::unprocessable_entity, answer.error(), true);
    auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, request_.version());
    res->keep_alive(keep_alive_);
    res->set(http::field::cache_control, "no-store");
    if (answer->kind == Reply::Kind::Bytes) {
      res->set(http::field::content_type, "application/octet-stream");
      res->body() = std::move(answer->bytes);
    } else {
      res->set(http::field::content_type, "application/json");
      res->body() = answer->value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    }
    res->prepare_payload();
    send(res);
  }

  std::shared_ptr<http::response<http::string_body>> text(http::status status, std::string sentence) {
    auto res = std::make_shared<http::response<http::string_body>>(status, request_.version());
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->set(http::field::cache_control, "no-store");
    res->keep_alive(keep_alive_);
    res->body() = std::move(sentence);
    res->prepare_payload();
    return res;
  }

  // A refusal says no more than its sentence; `keep` leaves the connection open for the next one.
  void refuse(http::status status, std::string sentence, bool keep) {
    // `keep` can only end the connection: when the client asked to close, keep_alive_ is already
    // false and stays so.
    if (!keep) keep_alive_ = false;
    send(text(status, std::move(sentence)));
  }

  void send(std::shared_ptr<http::response<http::string_body>> res) {
    stream_.expires_after(shared_.limits.idle);
    // async_write takes the message by reference, so the handler holds res until the write is
    // over.
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      self->after_answer(ec);
    });
  }

  void after_answer(beast::error_code ec) {
    done_with_request();
    streamed_.reset();
    serializer_.reset();
    pieces_.clear();
    file_ = {};
    if (ec) return close();
    if (!keep_alive_) return linger();
    read();
  }

  // After a last answer, what the peer still sends (a refused body) is read and dropped for a
  // moment before the socket closes: closing on unread bytes would reset the connection, and the
  // peer would lose the answer that says why.
  void linger() {
    done_with_request();
    beast::error_code ignored;
    // Closes only the sending side: the peer sees the end of the answer while its own bytes can
    // still be read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2));
    stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kLingerBytes) return self->close();
      self->linger();
    });
  }

  // A body sent piece by piece: a file's bytes, or a call's progress lines and its answer.
  void start_stream() {
    // The serializer refers to *streamed_, so the message must stay in place until the last write
    // is done.
    serializer_.emplace(*streamed_);
    writing_ = true;
    stream_.expires_after(shared_.limits.idle);
    http::async_write_header(stream_, *serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->close();
      self->pump();
    });
  }

  void push_piece(std::string piece, bool more) {
    // With no body being streamed there is nothing to add to, and the piece is dropped.
    if (!streamed_) return;
    pieces_.push_back(std::move(piece));
    more_coming_ = more;
    pump();
  }

  // Starts one write at a time, and that write's handler calls it again. Meanwhile writing_ turns
  // away the calls from push_piece, whose pieces wait in the queue. A file of 600 KiB goes out as
  // 256, 256 and 88 KiB, then an empty write that ends the body.
  void pump() {
    if (writing_ || !streamed_) return;
    if (pieces_.empty() && file_left_ > 0) {
      std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(kFilePiece, file_left_)), '\0');
      file_.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      if (file_.gcount() != static_cast<std::streamsize>(piece.size())) return close();  // cut short: the length was promised
      file_left_ -= piece.size();
      pieces_.push_back(std::move(piece));
    }
    auto& body = streamed_->body();
    bool last = false;
    if (!pieces_.empty()) {
      // The body only points at the piece, which must stay at the front until the handler pops it;
      // adding to the back of a deque does not move it.
      body.data = pieces_.front().data();
      body.size = pieces_.front().size();
      body.more = true;
    } else if (!more_coming_ && file_left_ == 0) {
      body.data = nullptr;
      body.size = 0;
      body.more = false;
      last = true;
    } else {
      return;  // waiting for the next progress message
    }
    writing_ = true;
    stream_.expires_after(shared_.limits.idle);
    http::async_write(stream_, *serializer_, [self = shared_from_this(), last](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      // need_buffer is the serializer's way of saying that it has used up this piece while `more`
      // is true, so it is no failure.
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return self->close();
      if (last) return self->after_answer(ec);
      if (!self->pieces_.empty()) self->pieces_.pop_front();
      self->pump();
    });
  }

  // linger, close and the destructor may all call this for one request; the flag lets only the
  // first call lower the counter.
  void done_with_request() {
    if (in_hand_) --shared_.in_hand;
    in_hand_ = false;
  }

  void close() {
    done_with_request();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Shared& shared_;
  std::weak_ptr<Shared> owner_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  bool keep_alive_ = true;
  bool in_hand_ = false;
  // The origin matching the host of the current request; the studio's content policy is built from
  // it.
  std::string own_origin_;
  // The body being streamed.
  std::optional<http::response<http::buffer_body>> streamed_;
  std::optional<http::response_serializer<http::buffer_body>> serializer_;
  std::deque<std::string> pieces_;
  // While more_coming_ is true an empty queue means waiting, not the end of the body.
  bool more_coming_ = false, writing_ = false;
  std::ifstream file_;
  std::uint64_t file_left_ = 0;
  std::array<char, 16 * 1024> drain_{};
  std::size_t drained_ = 0;
};

// The handler holds the server only by pointer: it lives in the server's own io_context.
void accept_next(Shared* s, std::weak_ptr<Shared> owner) {
  s->acceptor->async_accept(s->ioc, [s, owner = std::move(owner)](beast::error_code ec, tcp::socket socket) mutable {
    if (ec == net::error::operation_aborted || !s->acceptor->is_open()) return;
    if (!ec) {
      if (s->connections >= s->limits.connections) {
        // Above the limit the socket is closed without an HTTP answer, and accepting goes on.
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Session>(*s, owner, std::move(socket))->start();
      }
    }
    // Also reached after a failed accept, so one lost connection does not end the listening.
    accept_next(s, std::move(owner));
  });
}

}  // namespace

LoopbackServer::LoopbackServer(LoopbackSite site, LoopbackLimits limits) : shared_(std::make_shared<Shared>()) {
  shared_->site = std::move(site);
  shared_->limits = limits;
}

LoopbackServer::~LoopbackServer() { stop(); }

std::expected<void, std::string> LoopbackServer::start() {
  Shared& s = *shared_;
  if (s.acceptor) return std::unexpected(std::string("The loopback server is already running."));
  beast::error_code ec;
  // Stays local until it is listening, so a failed start leaves s.acceptor empty and may be tried
  // again.
  tcp::acceptor acceptor(s.ioc);
  // Port 0 lets the system choose a free port, which is read back below.
  const tcp::endpoint where(net::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(where.protocol(), ec);
  if (!ec) acceptor.bind(where, ec);
  if (!ec) acceptor.listen(static_cast<int>(s.limits.connections), ec);
  if (ec) return std::unexpected("The studio's local address could not be opened: " + ec.message());
  s.port = acceptor.local_endpoint().port();
  s.host_ip = "127.0.0.1:" + std::to_string(s.port);
  s.host_name = "localhost:" + std::to_string(s.port);
  s.origin_ip = "http://" + s.host_ip;
  s.origin_name = "http://" + s.host_name;
  s.acceptor.emplace(std::move(acceptor));
  // Must come before the thread: with no accept pending, run would find no work and return at
  // once.
  accept_next(&s, shared_);
  s.thread = std::thread([&s] { s.ioc.run(); });
  return {};
}

// Does nothing before start or on a second call. The thread is joined before the acceptor and
// `waiting` are touched, because until then they belong to it. Clearing `waiting` drops the
// sessions whose commands have not answered.
void LoopbackServer::stop() {
  Shared& s = *shared_;
  if (!s.thread.joinable()) return;
  s.ioc.stop();
  s.thread.join();
  beast::error_code ignored;
  if (s.acceptor) s.acceptor->close(ignored);
  s.waiting.clear();
}

// The span counts from the arrival of the last request's headers, not from its answer; in_hand
// covers a command that runs longer than the span. Before the first request the time is the
// clock's epoch.
bool LoopbackServer::quiet_for(std::chrono::milliseconds span) const {
  const auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(shared_->last_request.load()));
  return shared_->in_hand == 0 && std::chrono::steady_clock::now() - last >= span;
}

unsigned short LoopbackServer::port() const { return shared_->port; }
std::string LoopbackServer::origin() const { return shared_->origin_ip; }
// The key in this address is good for one load; after that the cookie is what counts.
std::string LoopbackServer::open_address() const { return shared_->origin_ip + "/open?key=" + shared_->key; }

}  // namespace vansig
