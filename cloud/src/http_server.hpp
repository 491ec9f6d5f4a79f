#pragma once
// The HTTP(S) front: Boost.Beast on Asio, one coroutine per connection.
#include <memory>
#include <string>

#include "http_types.hpp"

namespace cloud {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::string port = "8480";
  int threads = 0;             // 0: one per processor
  std::string tls_cert;        // PEM chain; empty: plain HTTP
  std::string tls_key;         // PEM private key
  std::string public_url;      // overrides the address clients are told, e.g. https://signs.example
  bool trust_proxy = false;    // take the client address and scheme from X-Forwarded-* headers
  std::size_t json_limit = 1024 * 1024;
};

class HttpServer {
 public:
  HttpServer(ServerOptions options, Routes& routes);
  ~HttpServer();
  Wakeups& wakeups();
  // Listens, then runs until SIGINT or SIGTERM. Throws when the address cannot be bound.
  void run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cloud
