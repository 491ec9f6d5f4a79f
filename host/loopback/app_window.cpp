/*
 * Builds the arguments that make a browser show the studio as a bare window, and names its profile
 * folder; both functions only compute values and start nothing.
 */
#include "loopback/app_window.h"

#include "core/utf8.h"

namespace vansig {

std::filesystem::path app_window_profile(const std::filesystem::path& data_folder) { return data_folder / "window"; }

std::vector<std::string> app_window_arguments(std::string_view address, const std::filesystem::path& profile) {
  return {
      "--app=" + std::string(address),
      "--user-data-dir=" + path_text(profile),
      "--window-size=1360,860",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-sync",
      "--disable-features=Translate,msWebOOUI,msPdfOOUI,msSmartScreenProtection",
  };
}

}  // namespace vansig
