#include "player/host/show_folder.h"

#include <algorithm>

#include "drives/card_show.h"
#include "player/host/card_file.h"
#include "common/show_names.h"
#include "common/file.h"

namespace vansig::player {

namespace fs = std::filesystem;

namespace {

// A manifest is a few kilobytes; a card's file is never read whole beyond this.
constexpr std::size_t kMaxManifestBytes = 1 << 20;

// A plain file of the card, itself and not a link to one: a card is outside input, and a link on
// it could name any file of this box.
bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

std::optional<std::string> read_card_file(const fs::path& p) {
  auto text = read_card_text(p, kMaxManifestBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<json> read_settings(const fs::path& dir) {
  auto text = read_card_file(dir / "settings.json");
  if (!text) return std::nullopt;
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

bool can_open(const fs::path& p) {
  return is_plain_file(p) && CardFile::open(p).has_value();
}

}  // namespace

std::vector<std::string> slide_files_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_media_file_name(name) && !name.starts_with(".")) names.push_back(name);
  }
  // Names compare byte by byte, so "10-a.jpg" sorts before "2-a.jpg": numbers give the play order
  // only when padded, as in "002".
  std::ranges::sort(names);
  return names;
}

std::optional<fs::path> find_show_folder(const fs::path& path) {
  // A show folder that is a link is no show folder: it could lead anywhere on this box.
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path / kShowFolder, ec))) return path / kShowFolder;
  if (is_plain_file(path / "settings.json")) return path;
  return std::nullopt;
}

Result<ShowManifest> read_manifest(std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return failure("The show's settings.json is missing or cannot be read.");
  ShowManifest manifest{{}, {}, j};
  if (auto s = j.find("show"); s != j.end() && s->is_object())
    if (auto v = s->find("version"); v != s->end() && v->is_string() && v->get_ref<const std::string&>().size() <= 64)
      manifest.version = v->get<std::string>();
  if (auto rules = j.find("rules"); rules != j.end() && rules->is_object())
    for (auto& [name, rule] : rules->items()) manifest.rule_files.push_back(name);
  return manifest;
}

Result<ShowFolder> check_show_folder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_symlink(dir, ec)) return failure("The show folder is a link, not a folder.");
  auto text = read_card_file(dir / "settings.json");
  if (!text) return failure("The show's settings.json is missing or cannot be read.");
  auto manifest = read_manifest(*text);
  if (!manifest) return failure(manifest.error());
  ShowFolder show{dir, manifest->version, std::move(manifest->settings), slide_files_in(dir)};
  if (show.files.empty()) return failure("The show folder holds no slides.");
  std::vector<std::string> named = show.files;
  named.insert(named.end(), manifest->rule_files.begin(), manifest->rule_files.end());
  for (const auto& name : named) {
    // A name from the manifest never leads out of the folder.
    if (!is_usable_file_name(name) || !can_open(dir / name))
      return failure("The slide " + name + " is missing or cannot be read.");
  }
  return show;
}

std::optional<std::string> connect_card_url(const fs::path& dir) {
  if (!slide_files_in(dir).empty()) return std::nullopt;
  auto settings = read_settings(dir);
  if (!settings) return std::nullopt;
  auto url = settings->find("sync_url");
  if (url == settings->end() || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

}  // namespace vansig::player
