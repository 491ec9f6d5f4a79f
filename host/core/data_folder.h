#pragma once
#include <filesystem>
#include <optional>

namespace vansig {

inline constexpr const char* kAppIdentifier = "com.vantorsignage.studio";
inline constexpr const char* kProductName = "Vantor Redavez Studio";

// The data folder from VANSIG_STUDIO_DATA, else the user's data folder + the app identifier,
// else ".", made absolute against the current folder of this moment: the program takes it once at
// start, so that every later path (library files, stages) compares with the same absolute folder.
std::filesystem::path configured_data_folder();

// The same folder rules without the environment: creates `library` and `stage` below `dir`.
std::filesystem::path prepare_data_folder(const std::filesystem::path& dir);

// The user's own data folder for this program (where the default data folder lives); empty when
// the system names none. The platform's file (app/data_home_linux.cpp, app/data_home_win.cpp).
std::filesystem::path default_data_folder();

// VANSIG_STUDIO_DATA as the system holds it (UTF-16 on Windows), when it is set at all.
std::optional<std::filesystem::path> data_folder_setting();

// True when VANSIG_STUDIO_DATA is set at all (even empty): the update facility stays out.
bool data_folder_overridden();

}  // namespace vansig
