/*
 * Gives upload tests a real socket to talk to and a record of what arrived. The constructor opens
 * the listening socket and starts a thread, which takes one connection at a time, reads one
 * request from it, stores it, answers and closes. The test's thread reads the record under a lock.
 * The destructor raises a stop flag that the server thread checks while it waits.
 */
#pragma once
// A one-thread HTTP/1.1 server on 127.0.0.1 for upload tests: records each request and answers
// with a fixed status and body, or never answers at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vansig::testing {

class TinyHttpServer {
 public:
  struct Request {
    std::string method, target;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
  };

  // `status` 0: read the request, then never answer.
  TinyHttpServer(int status, std::string content_type, std::string body, std::string extra_headers = "")
      : status_(status), content_type_(std::move(content_type)), body_(std::move(body)),
        extra_headers_(std::move(extra_headers)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one and getsockname reads it back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket is listening; a client that connects before the first accept
    // waits in the queue.
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyHttpServer() {
    // The flag must be set before the join, or the thread would go on waiting for connections. The
    // socket is closed after the join because the thread polls it until then.
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` to be readable, giving up when the server stops.
  bool wait_readable(int fd) {
    // Polls in slices of 20 ms so that a raised flag is noticed soon even when nothing arrives.
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    while (wait_readable(listen_fd_)) {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      handle(fd);
      ::close(fd);
    }
  }

  void handle(int fd) {
    std::string data;
    char buf[65536];
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!wait_readable(fd)) return;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return;
      data.append(buf, static_cast<std::size_t>(n));
    }
    Request req;
    std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    req.method = first.substr(0, first.find(' '));
    // In "POST /up HTTP/1.1" the spaces are at 4 and 8, so this takes 3 characters from 5: /up.
    req.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    // pos stands on the line break before a header, hence the + 2 inside the loop.
    for (std::size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
      std::size_t next = head.find("\r\n", pos + 2);
      std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t v = line.find_first_not_of(' ', colon + 1);
        req.headers[name] = v == std::string::npos ? "" : line.substr(v);
      }
      pos = next;
    }
    std::size_t length = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
    req.body = data.substr(head_end + 4);
    // A body that ends early is still recorded, with the bytes that came.
    while (req.body.size() < length) {
      if (!wait_readable(fd)) break;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      req.body.append(buf, static_cast<std::size_t>(n));
    }
    {
      // Stored before the answer is sent, so a client that has its answer will find its request in
      // requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    // Holds the only thread here until the destructor runs, so no other connection is served
    // meanwhile.
    if (status_ == 0) {
      while (!stop_) ::usleep(10'000);
      return;
    }
    // The extra headers must end with their own line break, as the next header follows them
    // directly.
    std::string answer = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: " + content_type_ +
                         "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n" + extra_headers_ +
                         "Connection: close\r\n\r\n" +
                         body_;
    for (std::size_t put = 0; put < answer.size();) {
      ssize_t n = ::write(fd, answer.data() + put, answer.size() - put);
      if (n <= 0) break;
      put += static_cast<std::size_t>(n);
    }
  }

  int status_;
  std::string content_type_, body_, extra_headers_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace vansig::testing
