#include "core/utf8.h"

#include <cstring>

#include <glib.h>

namespace vansig {

namespace {

// GLib stops at a zero byte as if it were broken text; the pieces between zeros are read on
// their own.
template <typename Piece>
void each_piece(std::string_view text, Piece&& piece) {
  for (;;) {
    const void* zero = std::memchr(text.data(), 0, text.size());
    if (!zero) {
      piece(text, false);
      return;
    }
    auto at = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
    if (!piece(text.substr(0, at), true)) return;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  each_piece(text, [&valid](std::string_view piece, bool) {
    valid = g_utf8_validate_len(piece.data(), piece.size(), nullptr);
    return valid;
  });
  return valid;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  each_piece(text, [&out](std::string_view piece, bool zero_after) {
    gchar* made = g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size()));
    out += made;
    g_free(made);
    if (zero_after) out += '\0';
    return true;
  });
  return out;
}

}  // namespace vansig
