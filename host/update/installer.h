#pragma once
// How this copy of the program was installed, and replacing a per-user installation with a
// verified new version. The per-user layout on Linux:
//   <root>/versions/<version>/bin/vansig-studio   one folder per version
//   <root>/current -> versions/<version>          the one the launcher starts; switched in one step
// On Windows <root> is the installer's folder, holding vansig-studio.exe and uninstall.exe; an
// update is the maker's installer, kept in <root>/update until it runs (installer_win.h).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vansig {

enum class InstallKind {
  PerUser,       // our own folder in the user's home: the update facility may replace it
  System,        // installed by the system's package manager: updated through the system
  NotInstalled,  // run from a build folder
};

struct Installation {
  InstallKind kind = InstallKind::NotInstalled;
  std::filesystem::path root;  // PerUser only
};

inline constexpr std::string_view kProgramFileName = "vansig-studio";

// What the program at `program` (a full path) is part of.
Installation installation_of(const std::filesystem::path& program);
// The running program's own.
Installation running_installation();

// Linux: unpacks `archive` (a verified release) beside the installed versions, checks that its
// program starts and reports `version`, then points `current` at it in one step. Answers the new
// program's path. On failure `current` and every installed version are as they were.
// Windows: keeps `archive` (the verified installer) for start_update_installer and answers its
// path; nothing installed changes until it runs.
std::expected<std::filesystem::path, std::string> install_release(const Installation& install,
                                                                   const std::filesystem::path& archive,
                                                                   std::string_view version);

// Removes versions other than the current one and the one at `running` (still in use), and
// leftovers of unpacking that did not finish.
void remove_old_versions(const Installation& install, const std::filesystem::path& running);

}  // namespace vansig
