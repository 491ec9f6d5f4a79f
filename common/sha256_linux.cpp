/*
 * Computes SHA-256 with OpenSSL in two ways. A Sha256 object owns a context that its constructor
 * starts, add feeds and digest ends, while sha256_digest starts one context per thread afresh on
 * each call. Both use the same method, fetched once.
 */
#include "common/sha256.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace vansig {

namespace {

// Fetched once: OpenSSL 3 looks a digest up under a lock (and allocates) each time it is named.
const EVP_MD* sha256_method() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // When this throws, state_ is already built, so its destructor still frees the context.
  if (!state_->ctx || !sha256_method() || EVP_DigestInit_ex(state_->ctx, sha256_method(), nullptr) != 1)
    throw std::runtime_error("the SHA-256 digest could not start");
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

Sha256Digest Sha256::digest() {
  Sha256Digest out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &length);
  return out;
}

Sha256Digest sha256_digest(std::string_view bytes) {
  thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  Sha256Digest out{};
  unsigned length = 0;
  // Starting the context again drops whatever an earlier call left in it, even one that failed
  // halfway.
  if (!ctx || !sha256_method() || EVP_DigestInit_ex(ctx.get(), sha256_method(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != out.size())
    throw std::runtime_error("the SHA-256 digest could not start");
  return out;
}

}  // namespace vansig
