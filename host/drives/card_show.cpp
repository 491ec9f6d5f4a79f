/*
 * Turns the show folder on a card into one JSON record. One pass over the folder counts the media
 * files and finds the newest write time, then settings.json gives the show's name. Null comes back
 * when the folder is missing or cannot be listed, or when it holds neither a media file nor a
 * sync_url.
 */
#include "drives/card_show.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "common/show_names.h"

namespace vansig {

namespace fs = std::filesystem;

namespace {

std::uint64_t millis_since_1970(fs::file_time_type t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  // A time before 1970 is negative and would wrap to a huge unsigned number, so it becomes 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

ordered_json read_card_show(const fs::path& root) {
  const fs::path folder = root / kShowFolder;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return nullptr;
  fs::file_time_type latest = fs::last_write_time(folder, ec);
  // The minimum stands for "no time known": any entry's readable time beats it, and if none does,
  // the record says 0.
  if (ec) latest = fs::file_time_type::min();

  std::uint64_t count = 0;
  fs::directory_iterator it(folder, ec);
  if (ec) return nullptr;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return nullptr;
    if (is_media_file_name(it->path().filename().string())) ++count;
    std::error_code tec;
    auto t = fs::last_write_time(it->path(), tec);
    if (!tec && t > latest) latest = t;
  }
  // A failed increment turns the iterator into the end one, so the loop stops and the error shows
  // only here.
  if (ec) return nullptr;

  std::string name;
  bool readable = false;
  json settings;
  {
    std::ifstream in(folder / "settings.json", std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      // With exceptions off, broken JSON gives a discarded value; the name then stays empty but
      // media files still count.
      settings = json::parse(text.str(), nullptr, false);
      readable = !settings.is_discarded();
    }
  }
  if (readable && settings.is_object()) {
    auto show = settings.find("show");
    if (show != settings.end() && show->is_object()) {
      auto n = show->find("name");
      if (n != show->end() && n->is_string()) name = n->get<std::string>();
    }
  }

  std::uint64_t at = latest == fs::file_time_type::min() ? 0 : millis_since_1970(latest);
  if (count >= 1)
    return ordered_json{{"name", name}, {"files", count}, {"at", at}, {"link_only", false}};
  if (readable && settings.is_object() && settings.contains("sync_url"))
    return ordered_json{{"name", name}, {"files", 0}, {"at", at}, {"link_only", true}};
  return nullptr;
}

}  // namespace vansig
