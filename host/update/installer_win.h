#pragma once
// Windows only: the step after the update facility's install, once the program's window is gone.
#include <expected>
#include <filesystem>
#include <string>

namespace vansig {

// Starts the verified installer that install_release answered, silently and for this user, and
// does not wait for it: it waits for this program to end, replaces it and starts the new version.
std::expected<void, std::string> start_update_installer(const std::filesystem::path& setup);

}  // namespace vansig
