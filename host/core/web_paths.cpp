/*
 * Decodes asset addresses, names content types and decides which files on disk may be served. An
 * address has to be decoded before it is resolved, because the scope takes paths literally and
 * does not undo escapes. Resolving compares real locations after links are followed, against each
 * added folder in turn. The folder list has no lock, so adding must not overlap with resolving on
 * another thread.
 */
#include "core/web_paths.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vansig {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Compares whole components, so /data/library/a.png is not within /data/lib, as a plain prefix
// test would claim. Both paths must already be canonical, since ".." and links are not resolved
// here.
bool is_within(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" at the end gives -1 and fails the whole decode.
      const int high = i + 2 < text.size() ? hex(text[i + 1]) : -1;
      const int low = high >= 0 ? hex(text[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, a slash. The result is not scanned again, so "%2541" becomes
      // "%41" and not "A".
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // No path holds a zero byte, escaped or not.
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

std::string web_content_type(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 37> kTypes{{
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"}, {"json", "application/json"}, {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"}, {"wasm", "application/wasm"},
      {"woff2", "font/woff2"}, {"woff", "font/woff"}, {"ttf", "font/ttf"}, {"otf", "font/otf"},
      {"svg", "image/svg+xml"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
      {"jfif", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"}, {"avif", "image/avif"},
      {"bmp", "image/bmp"}, {"ico", "image/x-icon"},
      {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"mov", "video/quicktime"}, {"webm", "video/webm"},
      {"mkv", "video/x-matroska"}, {"avi", "video/x-msvideo"}, {"wmv", "video/x-ms-wmv"},
      {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"}, {"wav", "audio/wav"},
      {"ogg", "audio/ogg"}, {"pdf", "application/pdf"}, {"xml", "application/xml"},
  }};
  auto slash = file_name.find_last_of('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  auto dot = file_name.find_last_of('.');
  // A dot in first place starts a hidden name, not an extension: ".png" gets the fallback type,
  // while "a.PNG" matches png.
  if (dot != std::string_view::npos && dot > 0) {
    std::string ext = lower(file_name.substr(dot + 1));
    for (auto& [e, type] : kTypes)
      if (e == ext) return std::string(type);
  }
  return "application/octet-stream";
}

void AssetScope::add(const std::filesystem::path& folder) {
  // Made absolute when added, so a later change of the current folder does not move the scope.
  if (!folder.empty()) folders_.push_back(std::filesystem::absolute(folder).lexically_normal());
}

std::optional<std::filesystem::path> AssetScope::resolve(const std::filesystem::path& requested) const {
  if (!requested.is_absolute()) return std::nullopt;
  std::error_code ec;
  // Follows every link and fails when the path does not exist, so a link inside the scope that
  // points elsewhere is judged by its target.
  auto real = std::filesystem::canonical(requested, ec);
  if (ec || !std::filesystem::is_regular_file(real, ec)) return std::nullopt;
  for (const auto& folder : folders_) {
    // The folder itself may sit behind a symlink (a data folder under /tmp, say).
    auto root = std::filesystem::canonical(folder, ec);
    // A folder that cannot be resolved now is skipped, and the others still count.
    if (ec) continue;
    if (is_within(real, root)) return real;
  }
  return std::nullopt;
}

}  // namespace vansig
