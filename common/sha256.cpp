/*
 * Writes digests as lower-case hexadecimal text and digests whole files. The object's hex() and
 * the one-call sha256_hex() both pass their raw bytes through to_hex, and file_digest feeds a
 * Sha256 from a File block by block until a read returns nothing.
 */
#include "common/sha256.h"

#include <vector>

#include "common/file.h"

namespace vansig {

namespace {
constexpr std::size_t kDigestBlock = 1 << 20;
}  // namespace

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so that 0xf0 shifts to 15; a negative char would index before the table.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string Sha256::hex() {
  const Sha256Digest d = digest();
  return to_hex({reinterpret_cast<const char*>(d.data()), d.size()});
}

std::string sha256_hex(std::string_view bytes) {
  const Sha256Digest d = sha256_digest(bytes);
  return to_hex({reinterpret_cast<const char*>(d.data()), d.size()});
}

Result<FileDigest> file_digest(const std::filesystem::path& path) {
  auto f = File::open(path, File::Mode::Read);
  if (!f) return std::unexpected(f.error().text);
  std::vector<char> block(kDigestBlock);
  Sha256 h;
  std::uint64_t total = 0;
  for (;;) {
    auto n = f->read(block.data(), block.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    h.add({block.data(), *n});
    // Counts the bytes read, so the size always belongs to the bytes that were digested.
    total += *n;
  }
  return FileDigest{h.hex(), total};
}

}  // namespace vansig
