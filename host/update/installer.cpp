/*
 * Tells from a program's path, plus one look at the `current` link, which kind of installation it
 * belongs to, and clears superseded folders out of a per-user one. The clearing works under the
 * root found by the first step; other kinds carry no root and are left alone.
 */
#include "update/installer.h"

#include <system_error>

namespace vansig {

Installation installation_of(const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  // For /home/u/app/versions/1.2/bin/vansig-studio, `versions` is /home/u/app/versions and its
  // parent, /home/u/app, becomes the root.
  const fs::path bin = program.parent_path();
  const fs::path version_dir = bin.parent_path();
  const fs::path versions = version_dir.parent_path();
  std::error_code ec;
  if (bin.filename() == "bin" && versions.filename() == "versions" &&
      fs::is_symlink(versions.parent_path() / "current", ec))
    return {InstallKind::PerUser, versions.parent_path()};
  const std::string p = program.generic_string();
  if (p.starts_with("/usr/") || p.starts_with("/opt/")) return {InstallKind::System, {}};
  return {InstallKind::NotInstalled, {}};
}

void remove_old_versions(const Installation& install, const std::filesystem::path& running) {
  namespace fs = std::filesystem;
  if (install.kind != InstallKind::PerUser) return;
  std::error_code ec;
  const fs::path current = fs::weakly_canonical(install.root / "current", ec);
  const fs::path in_use = fs::weakly_canonical(running, ec).parent_path().parent_path();
  for (const auto& entry : fs::directory_iterator(install.root / "versions", ec)) {
    std::error_code ignored;
    // Compared after resolving links, since `current` is itself a link. Right after an update it
    // and `in_use` are two different folders, and both must stay.
    const fs::path here = fs::weakly_canonical(entry.path(), ignored);
    if (here == current || here == in_use) continue;
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace vansig
