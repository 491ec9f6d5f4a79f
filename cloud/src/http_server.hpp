#pragma once
// The HTTP(S) front: Boost.Beast's parser on Asio, one coroutine per connection, event loops
// that never block (database calls and file work go to a pool of their own).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http_types.hpp"

namespace cloud {

struct ListenAddress {
  std::string host;  // numeric; "::" listens on IPv6 and IPv4 both
  std::string port;
};

struct ServerOptions {
  std::vector<ListenAddress> listen = {{"127.0.0.1", "8480"}};
  int threads = 0;             // event loops; 0: one per processor
  int blocking_threads = 8;    // database calls, file writes, fsync
  // Open connections at most; 0: as many as half the descriptors allow (each connection may
  // have a file open besides its socket), less a reserve for the database and the store.
  int max_connections = 0;
  // An upload must keep up this average rate after its first grace seconds, else it is cut
  // (a client that trickles bytes would hold a connection and its buffer for ever).
  std::int64_t upload_min_rate = 1024;
  int upload_grace_seconds = 30;
  std::string tls_cert;        // PEM chain; empty: plain HTTP
  std::string tls_key;         // PEM private key
  std::string public_url;      // overrides the address clients are told, e.g. https://signs.example
  bool trust_proxy = false;    // take the client address and scheme from X-Forwarded-* headers
  std::size_t json_limit = 1024 * 1024;
};

// Parses HOST:PORT, with an IPv6 host in brackets ([::]:443).
std::optional<ListenAddress> parse_listen_address(const std::string& text);

class HttpServer {
 public:
  HttpServer(ServerOptions options, Routes& routes);
  ~HttpServer();
  Wakeups& wakeups();
  // Listens, then runs until SIGINT or SIGTERM. Throws when an address cannot be bound.
  void run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cloud
