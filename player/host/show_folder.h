#pragma once
// A show folder as the studio writes it: numbered slide files, settings.json and README.txt.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.h"
#include "core/call.h"

namespace vansig::player {

struct ShowFolder {
  std::filesystem::path dir;
  std::string version;             // settings.show.version; empty when the manifest has none
  json settings;                   // the manifest, an object
  std::vector<std::string> files;  // slide files in name order
};

// What a show's settings.json says that the player itself needs: its version (empty when none)
// and the files its slide rules name. Only a JSON object is a manifest.
struct ShowManifest {
  std::string version;
  std::vector<std::string> rule_files;
  json settings;
};
Result<ShowManifest> read_manifest(std::string_view text);

// The show folder of a card's root (its VANTOR_SIGNAGE folder) or the folder itself when it holds
// settings.json; nullopt when neither.
std::optional<std::filesystem::path> find_show_folder(const std::filesystem::path& path);

// A show the player can take: settings.json is a JSON object, there is at least one slide file,
// and every slide file and every file its rules name is there and can be opened. The failure is a
// plain sentence.
Result<ShowFolder> check_show_folder(const std::filesystem::path& dir);

// The connect address a connect card carries (its settings.json with `sync_url` and no slide), or
// nullopt for any other folder.
std::optional<std::string> connect_card_url(const std::filesystem::path& dir);

// Slide files in byte order of their names: the play order, since names begin with the number.
std::vector<std::string> slide_files_in(const std::filesystem::path& dir);

}  // namespace vansig::player
