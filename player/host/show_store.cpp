/*
 * Keeps installed shows on disk under one data folder and remembers which one plays. Both installs
 * fill a ".new-" folder under shows and hand it to make_current, which renames it, writes its
 * record and then points current.json at it. Downloaded files enter blobs through take_blob and
 * are hard-linked into show folders where possible, so removing a blob's name leaves a show that
 * links it intact. A thread that needs both changes_ and another of the mutexes takes changes_
 * first.
 */
#include "player/host/show_store.h"

#include <chrono>
#include <sys/statvfs.h>
#include <unistd.h>

#include "player/host/card_file.h"
#include "common/sha256.h"
#include "common/show_names.h"
#include "common/file.h"

namespace vansig::player {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;
// The leading dot keeps the record out of slide_files_in, which passes over such names.
constexpr const char* kShowRecord = ".show.json";

std::optional<json> read_json(const fs::path& p) {
  auto text = read_whole_file(p);
  if (!text) return std::nullopt;
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// Writes beside the target, syncs, then renames over it: a power cut leaves the old or the new file.
Result<void> write_json_atomically(const fs::path& p, const json& j) {
  fs::path tmp = p;
  tmp += ".tmp";
  if (auto r = write_file_synced(tmp, j.dump(2)); !r) return r;
  if (auto r = replace_file(tmp, p); !r) return r;
  // The rename is a change to the folder, so the folder is synced too; otherwise a power cut could
  // bring the old entry back.
  return sync_folder(p.parent_path());
}

// Copies one file, hashing the bytes as they are read; the copy is synced before it counts.
Result<ShowFile> copy_file(const fs::path& from, const fs::path& to, const std::string& name) {
  // The source may be a card: a link there is refused, never followed.
  auto in = CardFile::open(from);
  if (!in) return failure(name + ": " + in.error());
  auto out = File::open(to, File::Mode::CreateWrite);
  if (!out) return failure(name + ": " + out.error().text);
  Sha256 sha;
  std::uint64_t size = 0;
  std::string buffer(kCopyBlock, '\0');
  while (true) {
    auto n = in->read(buffer.data(), buffer.size());
    if (!n) return failure(name + ": " + n.error());
    if (*n == 0) break;
    // A read may fill only part of the buffer; what lies beyond n is left from an earlier block
    // and must be neither written nor hashed.
    std::string_view bytes(buffer.data(), *n);
    if (auto w = out->write_all(bytes); !w) return failure(name + ": " + w.error());
    sha.add(bytes);
    size += *n;
  }
  if (auto r = out->sync(); !r) return failure(name + ": " + r.error());
  if (auto r = out->close(); !r) return failure(name + ": " + r.error());
  return ShowFile{name, sha.hex(), size};
}

}  // namespace

// The keys here must match those show_from_record looks up, or a stored show is not recognised at
// the next start.
json show_record(const StoredShow& s) {
  json files = json::array();
  for (const auto& f : s.files) files.push_back({{"name", f.name}, {"sha256", f.sha256}, {"size", f.size}});
  return {{"dir", s.dir.string()}, {"version", s.version}, {"settings", s.settings}, {"files", files},
          {"source", s.source}};
}

// One bad entry rejects the whole record: a file with size -1 or 2.5 is not an unsigned number, so
// the result is nullopt rather than a show with a file left out.
std::optional<StoredShow> show_from_record(const json& j) {
  // The player's own file, but a damaged one must not end the player: every field is checked.
  auto text = [&j](const char* key) -> const std::string* {
    auto it = j.find(key);
    // Points into j instead of copying, so the results hold only while j lives.
    return it != j.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  if (!j.is_object()) return std::nullopt;
  auto dir = text("dir"), version = text("version"), source = text("source");
  auto settings = j.find("settings"), files = j.find("files");
  if (!dir || !version || !source || settings == j.end() || !settings->is_object() || files == j.end() ||
      !files->is_array())
    return std::nullopt;
  StoredShow s{*dir, *version, *settings, {}, *source};
  for (const auto& f : *files) {
    if (!f.is_object()) return std::nullopt;
    auto name = f.find("name"), sha = f.find("sha256"), size = f.find("size");
    if (name == f.end() || !name->is_string() || sha == f.end() || !sha->is_string() || size == f.end() ||
        !size->is_number_unsigned())
      return std::nullopt;
    s.files.push_back({name->get<std::string>(), sha->get<std::string>(), size->get<std::uint64_t>()});
  }
  return s;
}

ShowStore::ShowStore(fs::path data) : data_(std::move(data)) {
  std::error_code ec;
  fs::create_directories(data_ / "shows", ec);
  fs::create_directories(data_ / "blobs", ec);
  // Copies that a power cut or a crash interrupted are never finished.
  for (fs::directory_iterator it(data_ / "shows", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(".new-")) {
      // A separate error code, because the loop ends as soon as ec is set and one stubborn folder
      // must not stop the rest.
      std::error_code rec;
      fs::remove_all(it->path(), rec);
    }
  free_bytes = [dir = data_]() -> std::optional<std::uint64_t> {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
    // Widened before multiplying so that large disks do not overflow a 32-bit type: 1000 free
    // blocks of 4096 bytes give 4096000.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  };
  // If the record is damaged or its folder is gone, current_ stays empty and the player starts
  // with no show.
  if (auto j = read_json(data_ / "current.json"))
    if (auto s = show_from_record(*j); s && fs::is_directory(s->dir, ec)) current_ = std::move(*s);
}

std::optional<StoredShow> ShowStore::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

fs::path ShowStore::blob_path(const std::string& sha) const { return data_ / "blobs" / sha; }
fs::path ShowStore::part_path(const std::string& sha) const { return data_ / "blobs" / (sha + ".part"); }
bool ShowStore::has_blob(const std::string& sha, std::uint64_t size) {
  const fs::path blob = blob_path(sha);
  std::error_code ec;
  if (!fs::is_regular_file(blob, ec)) return false;
  {
    std::lock_guard lock(trusted_mutex_);
    // The size on disk is compared even for a digest already known; a mismatch falls through to
    // the full hash.
    if (trusted_.contains(sha) && fs::file_size(blob, ec) == size && !ec) return true;
  }
  // Hashing runs without trusted_mutex_, so a long file does not hold up other threads.
  auto digest = file_digest(blob);
  if (digest && digest->size == size && digest->sha256 == sha) {
    // Checked now, and flushed so that the check holds after a power cut.
    if (auto in = File::open(blob, File::Mode::Read); in && in->sync()) {
      std::lock_guard lock(trusted_mutex_);
      trusted_.insert(sha);
    }
    return true;
  }
  fs::remove(blob, ec);
  return false;
}

// The bytes are not hashed here: the caller must have checked that part matches sha. The order
// matters: data is flushed before the rename, so the final name never points at unwritten bytes
// after a power cut.
Result<void> ShowStore::take_blob(const fs::path& part, const std::string& sha) {
  {
    auto file = File::open(part, File::Mode::Read);
    if (!file) return failure("The show could not be stored: " + file.error().text);
    if (auto r = file->sync(); !r) return failure("The show could not be stored: " + r.error());
  }
  if (auto r = replace_file(part, blob_path(sha)); !r) return failure("The show could not be stored: " + r.error());
  if (auto r = sync_folder(data_ / "blobs"); !r) return failure("The show could not be stored: " + r.error());
  std::lock_guard lock(trusted_mutex_);
  trusted_.insert(sha);
  return {};
}

// Only makes up a name, such as ".new-1700000000000-812-0" from milliseconds, process id and
// counter; the caller creates the folder. make_current cuts off the five characters of ".new-", so
// the prefix must keep that length.
fs::path ShowStore::new_show_dir() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
  return data_ / "shows" / (".new-" + std::to_string(stamp) + "-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter++));
}

Result<StoredShow> ShowStore::make_current(StoredShow show) {
  // Keeps clean out between the rename and the switch of current_, when the folder has lost its
  // ".new-" prefix but is not yet known as the current show.
  std::lock_guard changing(changes_);
  // The folder gets its final name only once it is whole.
  fs::path final_dir = show.dir.parent_path() / show.dir.filename().string().substr(5);
  std::error_code ec;
  fs::rename(show.dir, final_dir, ec);
  if (ec) {
    fs::remove_all(show.dir, ec);
    return failure("The show could not be stored: " + ec.message());
  }
  show.dir = final_dir;
  // clean reads this record to learn which blobs the show uses, so it is in place before
  // current.json names the folder.
  if (auto r = write_json_atomically(show.dir / kShowRecord, show_record(show)); !r) return failure(r.error());
  sync_folder(data_ / "shows");
  if (auto r = write_json_atomically(data_ / "current.json", show_record(show)); !r) {
    fs::remove_all(show.dir, ec);
    return failure("The show could not be stored: " + r.error());
  }
  // Taken only after the disk writes, so current() never waits for them, and a failed write leaves
  // the previous show in memory.
  std::lock_guard lock(mutex_);
  current_ = show;
  return show;
}

Result<StoredShow> ShowStore::install_copy(const ShowFolder& folder, const std::string& source,
                                           const std::function<void(std::size_t, std::size_t)>& progress) {
  StoredShow show{new_show_dir(), folder.version, folder.settings, {}, source};
  std::error_code ec;
  fs::create_directories(show.dir, ec);
  if (ec) return failure("The show could not be stored: " + ec.message());
  auto drop = [&](std::string why) -> Result<StoredShow> {
    std::error_code ignored;
    fs::remove_all(show.dir, ignored);
    return failure(std::move(why));
  };
  std::vector<std::string> names = folder.files;
  // Goes last, which lets the loop tell it from the slides: with three slides, indexes 0 to 2 are
  // added to show.files and index 3 is copied but not listed.
  names.push_back("settings.json");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (progress) progress(i, names.size());
    auto copied = copy_file(folder.dir / names[i], show.dir / names[i], names[i]);
    if (!copied) return drop(copied.error());
    if (i + 1 < names.size()) show.files.push_back(std::move(*copied));
  }
  // The settings that play are the ones that were copied, not what the card holds now.
  auto settings = read_json(show.dir / "settings.json");
  if (!settings || !settings->is_object()) return drop("The show's settings.json changed while it was copied.");
  show.settings = std::move(*settings);
  // The loop reports before each copy, so four names give 0 to 3 of 4, and this call adds the
  // closing 4 of 4.
  if (progress) progress(names.size(), names.size());
  return make_current(std::move(show));
}

Result<StoredShow> ShowStore::install_blobs(const std::string& version, const json& settings,
                                            const std::vector<ShowFile>& files, const std::string& source) {
  StoredShow show{new_show_dir(), version, settings, files, source};
  std::error_code ec;
  fs::create_directories(show.dir, ec);
  if (ec) return failure("The show could not be stored: " + ec.message());
  for (const auto& f : files) {
    // A blob called settings.json would clash with the settings written into the same folder
    // below.
    if (!is_usable_file_name(f.name) || f.name == "settings.json") {
      fs::remove_all(show.dir, ec);
      return failure("The show names a file the player cannot take: " + f.name);
    }
    // A hard link costs no room; a file used by two shows is stored once. A copy is flushed as the
    // blob was.
    fs::create_hard_link(blob_path(f.sha256), show.dir / f.name, ec);
    if (ec) {
      ec.clear();
      // Used when linking fails, for instance on a file system without hard links. The copy yields
      // a digest as it goes, so it is compared with the expected one.
      auto copied = copy_file(blob_path(f.sha256), show.dir / f.name, f.name);
      if (!copied) ec = std::make_error_code(std::errc::io_error);
      else if (copied->sha256 != f.sha256) ec = std::make_error_code(std::errc::invalid_argument);
    }
    if (ec) {
      // Saved first, since remove_all overwrites ec.
      std::string why = ec.message();
      fs::remove_all(show.dir, ec);
      return failure("The show could not be stored: " + why);
    }
  }
  if (auto r = write_file_synced(show.dir / "settings.json", settings.dump(2)); !r) {
    fs::remove_all(show.dir, ec);
    return failure("The show could not be stored: " + r.error());
  }
  // The links themselves survive a power cut before current.json names the folder.
  if (auto r = sync_folder(show.dir); !r) {
    fs::remove_all(show.dir, ec);
    return failure("The show could not be stored: " + r.error());
  }
  return make_current(std::move(show));
}

// Replaces the earlier set rather than adding to it, so an empty set unpins everything. Waits for
// a running clean to end.
void ShowStore::pin(std::set<std::string> shas) {
  std::lock_guard changing(changes_);
  pinned_ = std::move(shas);
}

// The show's folder stays on disk until a later clean, so a show still on screen keeps its files.
void ShowStore::forget() {
  std::error_code ec;
  fs::remove(data_ / "current.json", ec);
  sync_folder(data_);
  std::lock_guard lock(mutex_);
  current_.reset();
}

void ShowStore::clean(const std::optional<fs::path>& on_screen, const std::set<std::string>& keep_shas) {
  std::lock_guard changing(changes_);
  std::set<fs::path> keep_dirs;
  std::set<std::string> shas = keep_shas;
  shas.insert(pinned_.begin(), pinned_.end());
  auto keep = [&](const fs::path& dir) {
    // Normalised on both sides of the comparison, so that "shows/./a" and "shows/a" count as one
    // folder.
    keep_dirs.insert(dir.lexically_normal());
    if (auto j = read_json(dir / kShowRecord))
      if (auto s = show_from_record(*j))
        for (const auto& f : s->files) shas.insert(f.sha256);
  };
  if (auto cur = current()) keep(cur->dir);
  if (on_screen) keep(*on_screen);
  std::error_code ec;
  for (fs::directory_iterator it(data_ / "shows", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path().lexically_normal();
    // A folder still being filled (".new-") belongs to an install under way.
    if (p.filename().string().starts_with(".new-") || keep_dirs.contains(p)) continue;
    std::error_code rec;
    fs::remove_all(p, rec);
  }
  for (fs::directory_iterator it(data_ / "blobs", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // A part is kept or dropped by the digest it will have: "ab12.part" has 9 characters, less 5
    // leaves "ab12".
    std::string sha = name.ends_with(".part") ? name.substr(0, name.size() - 5) : name;
    if (shas.contains(sha)) continue;
    std::error_code rec;
    fs::remove(it->path(), rec);
    std::lock_guard lock(trusted_mutex_);
    // A digest left behind would let a later file of that name pass has_blob on its size alone.
    trusted_.erase(sha);
  }
}

}  // namespace vansig::player
