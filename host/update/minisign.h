#pragma once
// minisign public keys and signatures (Ed25519 through libsodium): the legacy form signs the
// file itself, the prehashed form ("ED") signs its BLAKE2b-512 hash. Every signature also carries a
// trusted comment, covered by a second, global signature.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vansig {

struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The base64 key line alone ("RW...") or a whole .pub file (comment line, then the key line).
std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text);

// A whole .minisig file: untrusted comment, signature line, trusted comment, global signature.
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Feeds a message piece by piece and checks it against one signature at the end. The prehashed
// form needs no more memory than a hash; the legacy form keeps the whole message.
class MinisignVerifier {
 public:
  MinisignVerifier(const MinisignKey& key, const MinisignSignature& signature);
  ~MinisignVerifier();
  MinisignVerifier(const MinisignVerifier&) = delete;
  MinisignVerifier& operator=(const MinisignVerifier&) = delete;

  void add(std::string_view bytes);
  // Fails with a sentence when the key differs or a signature does not verify.
  std::expected<void, std::string> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::expected<void, std::string> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                                                 std::string_view message);

}  // namespace vansig
