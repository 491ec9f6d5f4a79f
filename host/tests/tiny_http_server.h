/*
 * Gives upload tests a real local HTTP peer whose answer is fixed at construction. The constructor
 * opens a listening socket and starts one thread, which takes connections one at a time: it reads
 * a request, records it, sends the answer and closes the connection. The test's thread shares only
 * the stop flag, which is atomic, and the recorded requests, which a mutex guards. The destructor
 * raises the flag and joins the thread, so each wait in the thread has to watch that flag.
 */
#pragma once
// A one-thread HTTP/1.1 server on 127.0.0.1 for upload tests: records each request and answers
// with a fixed status and body, or never answers at all.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vansig::testing {

// The few socket calls the server makes, named alike on both systems.
#ifdef _WIN32
using Socket = SOCKET;
// Windows' SOCKET is unsigned, so a failed accept is found by comparing with this value, not by
// testing for a negative one.
constexpr Socket kNoSocket = INVALID_SOCKET;
inline int close_socket(Socket s) { return ::closesocket(s); }
inline int poll_sockets(pollfd* p, unsigned long n, int ms) { return ::WSAPoll(p, n, ms); }
inline int receive(Socket s, char* buf, std::size_t n) { return ::recv(s, buf, static_cast<int>(n), 0); }
inline int send_bytes(Socket s, const char* buf, std::size_t n) { return ::send(s, buf, static_cast<int>(n), 0); }
using AddressLength = int;
// Winsock must be started once in each program that uses it.
inline const bool kWinsockStarted = [] {
  // As an inline variable this is initialised once per program, however many sources include the
  // header, and before a test body can open a socket.
  WSADATA data;
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
// On POSIX systems a socket is a file descriptor, so plain close, read and write serve here.
inline int close_socket(Socket s) { return ::close(s); }
inline int poll_sockets(pollfd* p, nfds_t n, int ms) { return ::poll(p, n, ms); }
inline ssize_t receive(Socket s, char* buf, std::size_t n) { return ::read(s, buf, n); }
inline ssize_t send_bytes(Socket s, const char* buf, std::size_t n) { return ::write(s, buf, n); }
using AddressLength = socklen_t;
#endif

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
    // The port stays 0 in addr, so the system picks a free one and getsockname reads it back.
    // Listening begins before the thread starts, so a client may connect as soon as the
    // constructor returns.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 8);
    AddressLength len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyHttpServer() {
    // The order matters: the thread still uses the listening socket until it has been joined, so
    // the socket is closed last.
    stop_ = true;
    thread_.join();
    close_socket(listen_fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Returns a copy made under the lock, as the thread may be adding a request meanwhile.
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` to be readable, giving up when the server stops.
  bool wait_readable(Socket fd) {
    while (!stop_) {
      // The 20 ms limit bounds how long a raised stop flag goes unseen. A closed connection also
      // counts as readable, and the receive that follows then returns 0.
      pollfd p{fd, POLLIN, 0};
      if (poll_sockets(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    while (wait_readable(listen_fd_)) {
      Socket fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd == kNoSocket) continue;
      handle(fd);
      close_socket(fd);
    }
  }

  void handle(Socket fd) {
    std::string data;
    char buf[65536];
    std::size_t head_end;
    // The head may arrive in several pieces, so the search covers all data so far and finds a
    // blank line split between two reads. A connection that ends earlier is not recorded.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!wait_readable(fd)) return;
      auto n = receive(fd, buf, sizeof buf);
      if (n <= 0) return;
      data.append(buf, static_cast<std::size_t>(n));
    }
    Request req;
    std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    req.method = first.substr(0, first.find(' '));
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from 4 on give "/a".
    req.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    // pos stands on the line break before each header, hence the + 2. For a repeated name the last
    // value wins.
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
    // The reads for the head may already have brought part of the body; the loop fetches only the
    // rest.
    req.body = data.substr(head_end + 4);
    while (req.body.size() < length) {
      if (!wait_readable(fd)) break;
      auto n = receive(fd, buf, sizeof buf);
      if (n <= 0) break;
      req.body.append(buf, static_cast<std::size_t>(n));
    }
    {
      // Recorded before answering, so a client that has its answer will find its request in
      // requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    // Holds the connection open and silent until the destructor runs; no other connection is
    // accepted meanwhile.
    if (status_ == 0) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    // extra_headers_ goes in as it stands, so each header in it must bring its own closing "\r\n".
    std::string answer = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: " + content_type_ +
                         "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n" + extra_headers_ +
                         "Connection: close\r\n\r\n" +
                         body_;
    // One send may take only part of the answer, so the loop goes on from what was accepted.
    for (std::size_t put = 0; put < answer.size();) {
      auto n = send_bytes(fd, answer.data() + put, answer.size() - put);
      if (n <= 0) break;
      put += static_cast<std::size_t>(n);
    }
  }

  int status_;
  std::string content_type_, body_, extra_headers_;
  Socket listen_fd_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace vansig::testing
