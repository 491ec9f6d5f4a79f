/*
 * Runs a small HTTP server on a thread inside the test process, handling one connection at a time.
 * For each request the thread reads up to the blank line, passes method and target to the test's
 * callback, and sends back its Reply before closing the connection. The callback runs on that
 * server thread, so state it shares with the test body needs its own synchronization.
 */
#pragma once
// A service that answers what a test tells it to, on 127.0.0.1: malformed answers, files longer
// than they were said to be. Counts the body bytes it managed to send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vansig::player::testing {

struct Reply {
  int status = 200;
  std::string body;
  std::string headers;  // extra lines, each ending in \r\n
};

class HostileService {
 public:
  // `answer` gets the method and the target ("/api/v1/player/show").
  explicit HostileService(std::function<Reply(const std::string&, const std::string&)> answer)
      : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // The port stays 0, so bind() lets the kernel pick a free one; getsockname() then tells which.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() needs the listening socket.
    thread_ = std::thread([this] { serve(); });
  }
  // The flag ends the polling within about 20 ms; the socket is closed only after the join, when
  // the thread can no longer use it.
  ~HostileService() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::uint64_t body_bytes_sent() const { return sent_; }

 private:
  // Also true on a hang-up or error, which the following read() or accept4() then reports.
  bool readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    while (readable(fd_)) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      handle(c);
      ::close(c);
    }
  }

  void handle(int c) {
    std::string head;
    char buf[8192];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!readable(c)) return;
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) return;
      head.append(buf, static_cast<std::size_t>(n));
    }
    std::string first = head.substr(0, head.find("\r\n"));
    std::string method = first.substr(0, first.find(' '));
    // For "GET /api/v1/player/show HTTP/1.1" the spaces are at 3 and 23, so this takes 19
    // characters from 4.
    std::string target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    Reply r = answer_(method, target);
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(r.body.size()) + "\r\nDate: " + http_date() + "\r\n" + r.headers +
                      "Connection: close\r\n\r\n";
    if (!write_all(c, out)) return;
    // The body in pieces, counted as they are taken: a reader that hangs up stops the count.
    for (std::size_t at = 0; at < r.body.size();) {
      std::size_t n = std::min<std::size_t>(64 << 10, r.body.size() - at);
      if (!write_all(c, std::string_view(r.body).substr(at, n))) return;
      at += n;
      // Added only once send() has taken the whole piece: 100,000 bytes count as 65,536, then
      // 34,464. Bytes still in socket buffers are included, so the reader may have seen fewer.
      sent_ += n;
    }
  }

  static bool write_all(int c, std::string_view bytes) {
    while (!bytes.empty()) {
      // Without MSG_NOSIGNAL, a client that hung up would raise SIGPIPE and could end the test
      // process.
      ssize_t n = ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  static std::string http_date() {
    char text[64];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
  }

  std::function<Reply(const std::string&, const std::string&)> answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

}  // namespace vansig::player::testing
