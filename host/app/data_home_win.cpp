#include <cstdlib>

#include "app/data_home_win.h"
#include "core/data_folder.h"

namespace vansig {

std::filesystem::path known_app_folder(REFKNOWNFOLDERID id) {
  wchar_t* known = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &known)) && known && *known)
    folder = std::filesystem::path(known) / kAppIdentifier;
  CoTaskMemFree(known);
  return folder;
}

// The roaming application-data known folder: it follows the user to other computers of a domain.
std::filesystem::path default_data_folder() { return known_app_folder(FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> data_folder_setting() {
  // Read wide: a folder named in another alphabet than the system's code page stays whole.
  const wchar_t* v = _wgetenv(L"VANSIG_STUDIO_DATA");
  if (!v) return std::nullopt;
  return std::filesystem::path(v);
}

bool data_folder_overridden() { return _wgetenv(L"VANSIG_STUDIO_DATA") != nullptr; }

}  // namespace vansig
