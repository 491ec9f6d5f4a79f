#pragma once
// The studio's window on Windows: a browser in app mode on the loopback server's address, in a
// profile folder of its own inside the data folder. Microsoft Edge comes with every Windows 10 and
// 11; Chrome is next; without either, the user's default browser opens the address.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vansig {

// The browser to open the window in: VANSIG_STUDIO_BROWSER when set, else Edge, then Chrome, each
// from its App Paths registry entry or its usual folder; nullopt when there is none.
std::optional<std::filesystem::path> find_app_browser();

// Where `exe_name` ("msedge.exe") is installed by its App Paths entry (the user's, then the
// machine's); nullopt when no entry names a file that exists.
std::optional<std::filesystem::path> app_path_of(const std::wstring& exe_name);

struct BrowserWindow {
  HANDLE process = nullptr;  // the browser the program started; null when the default browser has it
};

// Starts `browser` (or, when there is none, the default browser) on `address`. `extra` are the
// arguments tests add (VANSIG_STUDIO_BROWSER_ARGS). The failure says why, in the system's words.
std::optional<BrowserWindow> open_browser_window(const std::optional<std::filesystem::path>& browser,
                                                 const std::string& address, const std::filesystem::path& profile,
                                                 const std::vector<std::wstring>& extra, std::string& failure);

// The studio's window, found by its title; null when it is not (or not yet) on the screen.
HWND find_studio_window();

// A second start asked for the window: restores it from the minimised state, then gives it the
// focus. False when no studio window is on the screen.
bool bring_studio_window_forward();

}  // namespace vansig
