// Replacing a per-user installation on Linux: the release is a .tar.gz of one folder.
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <glib.h>

#include "update/installer.h"

namespace vansig {

namespace {

// Runs a program with fixed arguments (no shell); answers its standard output, or null when it
// could not start or did not end well.
std::optional<std::string> run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool ok = g_spawn_sync(nullptr, args.data(), nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr,
                         &status, &error);
  g_clear_error(&error);
  std::string text = out ? out : "";
  g_free(out);
  if (!ok || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return text;
}

void sync_folder(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);  // the unpacked files, then the folder entries
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Installation running_installation() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return installation_of(self);
}

std::expected<std::filesystem::path, std::string> install_release(const Installation& install,
                                                                   const std::filesystem::path& archive,
                                                                   std::string_view version) {
  namespace fs = std::filesystem;
  if (install.kind != InstallKind::PerUser) return std::unexpected("this copy of Studio cannot replace itself");
  std::error_code ec;
  const fs::path versions = install.root / "versions";
  const fs::path incoming = versions / (".incoming-" + std::string(version) + "-" + std::to_string(::getpid()));
  fs::remove_all(incoming, ec);
  if (!fs::create_directories(incoming, ec))
    return std::unexpected("there is no room for the new version (" + ec.message() + ")");
  auto fail = [&](std::string why) -> std::expected<fs::path, std::string> {
    std::error_code ignored;
    fs::remove_all(incoming, ignored);
    return std::unexpected(std::move(why));
  };

  if (!run_program({"tar", "-xzf", archive.string(), "-C", incoming.string(), "--strip-components=1",
                    "--no-same-owner"}))
    return fail("the new version could not be unpacked");
  const fs::path program = incoming / "bin" / std::string(kProgramFileName);
  auto reported = run_program({program.string(), "--version"});
  while (reported && !reported->empty() && (reported->back() == '\n' || reported->back() == '\r')) reported->pop_back();
  if (!reported || *reported != version) return fail("the new version does not start on this computer");
  sync_folder(incoming);

  // Same version already there (an earlier attempt): it is not the current one, so it goes.
  const fs::path target = versions / std::string(version);
  if (fs::weakly_canonical(install.root / "current", ec) == fs::weakly_canonical(target, ec))
    return fail("this version is already installed");
  fs::remove_all(target, ec);
  fs::rename(incoming, target, ec);
  if (ec) return fail("the new version could not be put in place (" + ec.message() + ")");

  // The switch itself: a new link renamed over the old one, so `current` is always one or the other.
  const fs::path next_link = install.root / ".current.next";
  fs::remove(next_link, ec);
  fs::create_directory_symlink(fs::path("versions") / std::string(version), next_link, ec);
  if (!ec) fs::rename(next_link, install.root / "current", ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(next_link, ignored);
    fs::remove_all(target, ignored);
    return std::unexpected("the new version could not be switched on (" + ec.message() + ")");
  }
  sync_folder(install.root);
  return install.root / "current" / "bin" / std::string(kProgramFileName);
}

}  // namespace vansig
