#pragma once
// The program's own folder inside one of the user's known folders (roaming or local application
// data). Only the Windows platform files include this.
#include <filesystem>

#include <windows.h>
#include <shlobj.h>

namespace vansig {

// The known folder followed by the application identifier; empty when the system names none.
std::filesystem::path known_app_folder(REFKNOWNFOLDERID folder);

}  // namespace vansig
