// The per-user installation on Windows: the folder the installer (packaging/windows/installer.nsi)
// put the program in, with its uninstaller beside it. An update is the maker's signed installer,
// run silently once this program has ended, because Windows replaces no program that is running.
#include <windows.h>

#include <system_error>

#include "common/windows_text_win.h"
#include "update/installer.h"
#include "update/installer_win.h"

namespace vansig {

namespace {

const wchar_t* const kUninstallerName = L"uninstall.exe";
const wchar_t* const kPendingFolder = L"update";

}  // namespace

Installation installation_of(const std::filesystem::path& program) {
  std::error_code ec;
  const std::filesystem::path folder = program.parent_path();
  if (_wcsicmp(program.filename().c_str(), L"vansig-studio.exe") == 0 &&
      std::filesystem::is_regular_file(folder / kUninstallerName, ec))
    return {InstallKind::PerUser, folder};
  return {InstallKind::NotInstalled, {}};
}

Installation running_installation() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  return installation_of(path);
}

std::expected<std::filesystem::path, std::string> install_release(const Installation& install,
                                                                   const std::filesystem::path& setup,
                                                                   std::string_view version) {
  namespace fs = std::filesystem;
  if (install.kind != InstallKind::PerUser) return std::unexpected("this copy of Studio cannot replace itself");
  // Kept beside the program until it runs: the download folder goes as soon as this returns.
  std::error_code ec;
  const fs::path pending = install.root / kPendingFolder;
  fs::create_directories(pending, ec);
  if (ec) return std::unexpected("there is no room for the new version (" + ec.message() + ")");
  const fs::path target = pending / ("vantor-redavez-studio_" + std::string(version) + "_windows_x64-setup.exe");
  if (!MoveFileExW(setup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected("the new version could not be put in place (" + windows_error_text(GetLastError()) + ")");
  return target;
}

void remove_old_versions(const Installation& install, const std::filesystem::path&) {
  // The installer that brought this version (it may still be ending: then the next start).
  if (install.kind != InstallKind::PerUser) return;
  std::error_code ignored;
  std::filesystem::remove_all(install.root / kPendingFolder, ignored);
}

std::expected<void, std::string> start_update_installer(const std::filesystem::path& setup) {
  // Silent (/S), for this user only, as this program runs; /LAUNCH starts the new version after.
  std::wstring command = L"\"" + setup.wstring() + L"\" /S /LAUNCH";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(setup.c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr, setup.parent_path().c_str(), &startup,
                      &process))
    return std::unexpected("the new version's installer could not be started (" +
                           windows_error_text(GetLastError()) + ")");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace vansig
