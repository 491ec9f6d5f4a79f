/*
 * Judges whether a folder on disk holds a show, reading the disk and writing nothing.
 * find_show_folder picks the folder; check_show_folder loads the manifest, scans for slides and
 * opens each file named by the scan or the rules before it hands back a ShowFolder.
 * connect_card_url uses the same manifest reader and scan, but wants the scan to come back empty.
 */
#include "player/host/show_folder.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "drives/card_show.h"
#include "stage/stage.h"
#include "storage/file.h"

namespace vansig::player {

namespace fs = std::filesystem;

namespace {

std::optional<json> read_settings(const fs::path& dir) {
  auto text = read_whole_file(dir / "settings.json");
  if (!text) return std::nullopt;
  // With exceptions turned off, broken JSON comes back as a discarded value, so bad text ends as
  // nullopt just like a missing file.
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

bool can_open(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
  // Opening the file shows that it can be read, which its type alone does not tell.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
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
  std::error_code ec;
  // The subfolder wins even when a settings.json also lies beside it.
  if (fs::is_directory(path / kShowFolder, ec)) return path / kShowFolder;
  if (fs::is_regular_file(path / "settings.json", ec)) return path;
  return std::nullopt;
}

Result<ShowFolder> check_show_folder(const fs::path& dir) {
  auto settings = read_settings(dir);
  if (!settings) return failure("The show's settings.json is missing or cannot be read.");
  ShowFolder show{dir, {}, std::move(*settings), slide_files_in(dir)};
  if (show.files.empty()) return failure("The show folder holds no slides.");
  if (auto s = show.settings.find("show"); s != show.settings.end() && s->is_object())
    if (auto v = s->find("version"); v != s->end() && v->is_string()) show.version = v->get<std::string>();
  // Names from the rules join the slides here; a name found in both is simply checked twice.
  std::vector<std::string> named = show.files;
  if (auto rules = show.settings.find("rules"); rules != show.settings.end() && rules->is_object())
    for (auto& [name, rule] : rules->items()) named.push_back(name);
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
