#pragma once
// Randomness and the text forms of bytes, from OpenSSL; hashing from the shared library.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/sha256.h"

namespace cloud {

std::string random_bytes(std::size_t n);
std::string base64url(std::string_view bytes);  // no padding
// Standard base64 with padding, for bytes kept in a text column; decoding gives nullopt for text
// that is not base64.
std::string base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);

// SHA-256 and hexadecimal text are the ones every program shares (a Sha256 is fed piece by piece,
// for uploads that never sit in memory whole).
using vansig::is_sha256_hex;
using vansig::Sha256;
using vansig::Sha256Digest;
using vansig::sha256_digest;
using vansig::sha256_hex;
using vansig::to_hex;

}  // namespace cloud
