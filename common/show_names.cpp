/*
 * Judges names by their bytes alone, without looking at a file. is_show_file_name needs a usable
 * name first, then one of two exact names or a media ending.
 */
#include "common/show_names.h"

#include <string>

namespace vansig {

bool is_usable_file_name(std::string_view name) {
  if (name.empty() || name.size() > 120 || name.front() == '.') return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_media_file_name(std::string_view name) {
  // Only what follows the last dot counts: "a.jpg.txt" is no media file, while "../x.jpg" is one
  // here and needs is_usable_file_name to refuse it.
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::string_view kMedia[] = {"jpg", "jpeg", "png", "webp", "mp4", "m4v", "webm"};
  for (auto m : kMedia)
    if (ext == m) return true;
  return false;
}

bool is_show_file_name(std::string_view name) {
  return is_usable_file_name(name) && (name == "README.txt" || name == "settings.json" || is_media_file_name(name));
}

}  // namespace vansig
