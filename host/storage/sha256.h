#pragma once
// SHA-256 fed piece by piece: OpenSSL's EVP digest on Linux, BCrypt on Windows.
#include <memory>
#include <string>
#include <string_view>

namespace vansig {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(std::string_view bytes);
  // 64 lower-case hexadecimal digits; ends the digest.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vansig
