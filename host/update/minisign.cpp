/*
 * Turns minisign key and signature texts into fixed-size binary fields and checks messages against
 * them with libsodium. Both parsers split their text into trimmed lines and share one strict
 * base64 decoder, so the copies at fixed offsets can rely on exact lengths. The verifier takes the
 * message in pieces and gives its verdict only in the finishing call, which checks the message's
 * signature first and then the one that covers the trusted comment.
 */
#include "update/minisign.h"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace vansig {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Blank lines are dropped, so callers count only lines with content: "a\r\n\nb" gives "a" and "b".
// The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Accepts only padded, standard base64 that uses up the whole line and yields exactly `size`
// bytes, so callers may index the result without checking its length again.
std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view b64, std::size_t size, const char* what) {
  std::vector<std::uint8_t> bin(size + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // When given an end pointer, libsodium stops at a foreign character without reporting failure,
  // so the end is compared with the end of the line as well.
  if (sodium_base642bin(bin.data(), bin.size(), b64.data(), b64.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != b64.data() + b64.size() || len != size)
    return std::unexpected(std::string("not a minisign ") + what);
  bin.resize(size);
  return bin;
}

bool ensure_sodium() {
  // The static makes this run once, even with several threads. sodium_init() answers 1 when the
  // library was already started, hence >= 0 rather than == 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.empty()) return std::unexpected("not a minisign public key");
  std::string_view line = lines.size() >= 2 && lines[0].starts_with("untrusted comment:") ? lines[1] : lines[0];
  auto bin = decode(line, 42, "public key");
  if (!bin) return std::unexpected(bin.error());
  if ((*bin)[0] != 'E' || (*bin)[1] != 'd') return std::unexpected("not an Ed25519 minisign public key");
  MinisignKey key;
  // The 42 bytes are 2 algorithm letters, 8 of key id and 32 of key, so the key starts at 2 + 8 =
  // 10.
  std::memcpy(key.id.data(), bin->data() + 2, 8);
  std::memcpy(key.key.data(), bin->data() + 10, 32);
  return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  auto lines = lines_of(text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return std::unexpected("not a minisign signature");
  auto sig = decode(lines[1], 74, "signature");
  if (!sig) return std::unexpected(sig.error());
  auto global = decode(lines[3], 64, "signature");
  if (!global) return std::unexpected(global.error());
  MinisignSignature s;
  // The second letter's case picks the form: "Ed" signs the message itself, "ED" its hash. The 74
  // bytes are these 2 letters, 8 of key id and 64 of signature.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') s.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') s.prehashed = true;
  else return std::unexpected("not an Ed25519 minisign signature");
  std::memcpy(s.key_id.data(), sig->data() + 2, 8);
  std::memcpy(s.signature.data(), sig->data() + 10, 64);
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

struct MinisignVerifier::State {
  MinisignKey key;
  MinisignSignature signature;
  crypto_generichash_state hash;
  std::string whole;  // the legacy form signs the message itself
};

MinisignVerifier::MinisignVerifier(const MinisignKey& key, const MinisignSignature& signature)
    : state_(std::make_unique<State>()) {
  // A constructor has no way to answer an error, so the result is dropped here; finish() asks
  // again and reports it before judging anything.
  ensure_sodium();
  state_->key = key;
  state_->signature = signature;
  if (signature.prehashed) crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

MinisignVerifier::~MinisignVerifier() = default;

void MinisignVerifier::add(std::string_view bytes) {
  if (state_->signature.prehashed)
    crypto_generichash_update(&state_->hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  else
    state_->whole.append(bytes);
}

// Call it once, after the last add(): it finalises the hash state, or empties the kept message, so
// a second call would not judge the same bytes.
std::expected<void, std::string> MinisignVerifier::finish() {
  if (!ensure_sodium()) return std::unexpected("the signature library could not start");
  const auto& sig = state_->signature;
  const auto& key = state_->key;
  // The id is only a label that gives a wrong key its own message; the proof is the signature
  // check that follows.
  if (sig.key_id != key.id) return std::unexpected("signed with another key");
  int bad;
  if (sig.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state_->hash, digest, sizeof digest);
    bad = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    bad = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(state_->whole.data()),
                                      state_->whole.size(), key.key.data());
    std::string().swap(state_->whole);
  }
  if (bad) return std::unexpected("the signature does not match");
  // The trusted comment is signed together with the signature itself.
  std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  // The signed bytes are the 64 raw signature bytes followed by the comment text without its
  // "trusted comment: " prefix. This ties the comment to this one signature, so it cannot be
  // swapped for another's.
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()))
    return std::unexpected("the signature's comment does not match");
  return {};
}

std::expected<void, std::string> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                                                 std::string_view message) {
  MinisignVerifier v(key, signature);
  v.add(message);
  return v.finish();
}

}  // namespace vansig
