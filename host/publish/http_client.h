#pragma once
#include <memory>

namespace vansig {

// HTTP requests for the upload (libcurl).
class HttpClient {
 public:
  virtual ~HttpClient() = default;
};

std::shared_ptr<HttpClient> make_http_client();

}  // namespace vansig
