#include "common/sha256.h"

#include <algorithm>

#include <stdexcept>

#include <windows.h>
#include <bcrypt.h>

namespace vansig {

namespace {

// The algorithm provider is opened once for the program: opening it is the slow part.
BCRYPT_ALG_HANDLE sha256_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) h = nullptr;
    return h;
  }();
  return provider;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  BCRYPT_ALG_HANDLE provider = sha256_provider();
  // With no object buffer given, BCrypt keeps the hash's memory itself (Windows 7 and later).
  if (!provider || BCryptCreateHash(provider, &state_->hash, nullptr, 0, nullptr, 0, 0) < 0)
    throw std::runtime_error("the SHA-256 digest could not start");
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes) {
  // BCrypt takes at most 4 GiB - 1 bytes a call.
  while (!bytes.empty()) {
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), n, 0);
    bytes.remove_prefix(n);
  }
}

Sha256Digest Sha256::digest() {
  Sha256Digest out{};
  BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

Sha256Digest sha256_digest(std::string_view bytes) {
  Sha256 h;
  h.add(bytes);
  return h.digest();
}

}  // namespace vansig
