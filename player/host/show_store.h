#pragma once
// The player's own copy of its shows. Each show lives whole in a folder of its own under
// DATA/shows; DATA/current.json names the one that plays. A new show is complete on disk before
// current.json names it, so a pulled card or a broken download never leaves half a show.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/call.h"
#include "player/host/show_folder.h"

namespace vansig::player {

struct ShowFile {
  std::string name;
  std::string sha256;
  std::uint64_t size = 0;
};

struct StoredShow {
  std::filesystem::path dir;
  std::string version;
  json settings;
  std::vector<ShowFile> files;  // play order
  std::string source;           // "card", "cloud" or "folder": where it came from
};

// Bytes kept free beside a download: the system and the player's own files need room too.
inline constexpr std::uint64_t kFreeSpaceReserve = 64ull << 20;

class ShowStore {
 public:
  explicit ShowStore(std::filesystem::path data);

  const std::filesystem::path& data() const { return data_; }
  std::optional<StoredShow> current() const;

  // Copies a checked show folder in, reading every byte from it and syncing every byte written.
  // `progress` hears (files done, files in all). On any failure (the card was pulled, a file
  // changed) the copy is dropped and the current show stays.
  Result<StoredShow> install_copy(const ShowFolder&, const std::string& source,
                                  const std::function<void(std::size_t, std::size_t)>& progress = {});

  // The content store of downloaded files: blobs/<sha256>, a download under way at blobs/<sha256>.part.
  std::filesystem::path blob_path(const std::string& sha256) const;
  std::filesystem::path part_path(const std::string& sha256) const;
  // A stored file of this content that can be trusted: its size matches, and unless it was flushed
  // in this run its bytes are hashed again (a power cut can leave a file empty or short). A file
  // that fails is removed, so that it is fetched again.
  bool has_blob(const std::string& sha256, std::uint64_t size);
  // Flushes a downloaded, checked part and renames it into the store under its content's name.
  Result<void> take_blob(const std::filesystem::path& part, const std::string& sha256);

  // Makes a show folder from downloaded files (every one must be in the content store) and makes it
  // the current show.
  Result<StoredShow> install_blobs(const std::string& version, const json& settings, const std::vector<ShowFile>&,
                                   const std::string& source);

  // No show plays any more (the staff menu's "forget the show").
  void forget();

  // Removes show folders and downloaded files that neither the current show nor the show folder
  // `on_screen` uses; `keep_shas` are files an unfinished download still needs.
  void clean(const std::optional<std::filesystem::path>& on_screen, const std::set<std::string>& keep_shas = {});

  // Files a download under way needs: a clean from another thread keeps them until unpinned.
  void pin(std::set<std::string> shas);

  // Bytes the player may still write in its data folder; a test may replace the query.
  std::function<std::optional<std::uint64_t>()> free_bytes;

 private:
  Result<StoredShow> make_current(StoredShow show);
  std::filesystem::path new_show_dir();

  std::filesystem::path data_;
  mutable std::mutex mutex_;
  std::optional<StoredShow> current_;
  // Held while a show folder is named current and while old ones are removed: the card watch and
  // the service's rounds run on threads of their own.
  std::mutex changes_;
  std::set<std::string> pinned_;  // under changes_
  std::mutex trusted_mutex_;
  std::set<std::string> trusted_;  // blobs flushed or checked in this run
};

json show_record(const StoredShow&);
std::optional<StoredShow> show_from_record(const json&);

}  // namespace vansig::player
