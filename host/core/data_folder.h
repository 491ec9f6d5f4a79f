#pragma once
#include <filesystem>

namespace vansig {

inline constexpr const char* kAppIdentifier = "com.vantorsignage.studio";
inline constexpr const char* kProductName = "Vantor Redavez Studio";

// The data folder from VANSIG_STUDIO_DATA, else the user's data folder + the app identifier,
// else ".". Creates `library` and `stage` inside on every call; failures are ignored here.
std::filesystem::path resolve_data_folder();

// The same folder rules without the environment: creates `library` and `stage` below `dir`.
std::filesystem::path prepare_data_folder(const std::filesystem::path& dir);

// The user's own data folder for this program (where the default data folder lives).
std::filesystem::path default_data_folder();

// True when VANSIG_STUDIO_DATA is set at all (even empty): the update facility stays out.
bool data_folder_overridden();

}  // namespace vansig
