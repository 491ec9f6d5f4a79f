#include <cstdlib>

#include <windows.h>
#include <shlobj.h>

#include "core/data_folder.h"

namespace vansig {

std::filesystem::path default_data_folder() {
  // The roaming application-data known folder: it follows the user to other computers of a domain.
  wchar_t* roaming = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)) && roaming && *roaming)
    folder = std::filesystem::path(roaming) / kAppIdentifier;
  CoTaskMemFree(roaming);
  return folder;
}

std::optional<std::filesystem::path> data_folder_setting() {
  // Read wide: a folder named in another alphabet than the system's code page stays whole.
  const wchar_t* v = _wgetenv(L"VANSIG_STUDIO_DATA");
  if (!v) return std::nullopt;
  return std::filesystem::path(v);
}

bool data_folder_overridden() { return _wgetenv(L"VANSIG_STUDIO_DATA") != nullptr; }

}  // namespace vansig
