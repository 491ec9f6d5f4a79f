#pragma once
// Pieces of the web view's transport that need no window: decoding asset addresses, the asset
// scope and content types. The GTK shell uses them; tests run them without a display.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vansig {

// Decodes %XX escapes. Fails on a broken escape and on an encoded NUL, which no path may hold.
std::optional<std::string> percent_decode(std::string_view text);

// The content type for a file name, by its extension (lower or upper case).
std::string web_content_type(std::string_view file_name);

// Folders whose files the web view may load through asset addresses, each with everything below.
class AssetScope {
 public:
  void add(const std::filesystem::path& folder);
  // The file's canonical path when it is a regular file inside the scope once every symlink is
  // followed; nullopt otherwise (outside, missing, a folder, relative).
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

 private:
  std::vector<std::filesystem::path> folders_;
};

}  // namespace vansig
