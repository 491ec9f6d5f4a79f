#pragma once
// How the program opens its window in a browser's app mode: one window on the studio's first
// address, with no address bar, tabs or first-run pages, in a profile folder of its own so that
// the user's own browser windows and the program's never mix (and the browser process the
// program starts is the window's own: it ends when the window closes).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vansig {

// The profile folder inside the data folder.
std::filesystem::path app_window_profile(const std::filesystem::path& data_folder);

// The arguments after the browser's program name.
std::vector<std::string> app_window_arguments(std::string_view address, const std::filesystem::path& profile);

}  // namespace vansig
