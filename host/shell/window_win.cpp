/*
 * Finds a browser, starts it on the studio's address and later finds the studio's window again.
 * The search goes from an environment override to the registry and then to the usual folders, and
 * its result is meant for open_browser_window, which turns to the default browser when it gets
 * none. Bringing the window forward relies on its title alone, not on the process started here.
 */
#include "shell/window_win.h"

#include <shellapi.h>
#include <shlobj.h>

#include "core/data_folder.h"
#include "loopback/app_window.h"
#include "shell/command_line_win.h"
#include "common/windows_text_win.h"

namespace vansig {

namespace {

std::wstring environment(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  return v ? v : L"";
}

bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  // With the error code, a path that cannot be examined counts as no file instead of throwing.
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// RRF_RT_REG_SZ takes an expandable value too, with its variables expanded.
std::optional<std::filesystem::path> registry_path(HKEY root, const std::wstring& key) {
  DWORD bytes = 0;
  // The null value name reads the key's default value. This first call only asks for the size in
  // bytes; the second fills the buffer.
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
    return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The size includes the terminating null. Left in, it would be the last character and the check
  // for a closing quote would not match.
  value.resize(wcsnlen(value.c_str(), value.size()));
  // Some installers write the path in quotes.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
  // An entry left behind for a missing file counts as none, so the caller goes on to its next
  // place.
  if (!is_file(value)) return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> installed(const std::wstring& exe_name, const std::vector<std::filesystem::path>& folders) {
  if (auto found = app_path_of(exe_name)) return found;
  for (const auto& folder : folders)
    if (!folder.empty() && is_file(folder / exe_name)) return folder / exe_name;
  return std::nullopt;
}

std::filesystem::path under(const wchar_t* variable, const wchar_t* rest) {
  std::wstring base = environment(variable);
  // An unset variable gives an empty path, which installed() skips; `rest` alone would be looked
  // up relative to the current folder.
  return base.empty() ? std::filesystem::path() : std::filesystem::path(base) / rest;
}

}  // namespace

std::optional<std::filesystem::path> app_path_of(const std::wstring& exe_name) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exe_name;
  if (auto p = registry_path(HKEY_CURRENT_USER, key)) return p;
  return registry_path(HKEY_LOCAL_MACHINE, key);
}

std::optional<std::filesystem::path> find_app_browser() {
  // The override is not checked here, so a wrong path shows up as a failure to start the browser.
  if (std::wstring chosen = environment(L"VANSIG_STUDIO_BROWSER"); !chosen.empty()) return std::filesystem::path(chosen);
  if (auto edge = installed(L"msedge.exe", {under(L"ProgramFiles(x86)", L"Microsoft\\Edge\\Application"),
                                            under(L"ProgramFiles", L"Microsoft\\Edge\\Application")}))
    return edge;
  return installed(L"chrome.exe", {under(L"ProgramFiles", L"Google\\Chrome\\Application"),
                                   under(L"ProgramFiles(x86)", L"Google\\Chrome\\Application"),
                                   under(L"LOCALAPPDATA", L"Google\\Chrome\\Application")});
}

std::optional<BrowserWindow> open_browser_window(const std::optional<std::filesystem::path>& browser,
                                                 const std::string& address, const std::filesystem::path& profile,
                                                 const std::vector<std::wstring>& extra, std::string& failure) {
  if (!browser) {
    // The default browser opens the address in a tab of its own profile; the program cannot tell
    // when that tab closes.
    const std::wstring wide = wide_of(address);
    auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32; the result is no real handle.
    if (result <= 32) {
      failure = "No browser could be opened to show the studio: " + last_windows_error();
      return std::nullopt;
    }
    // The null process tells the caller that there is nothing to wait for.
    return BrowserWindow{};
  }
  std::vector<std::wstring> words{browser->wstring()};
  for (const auto& a : app_window_arguments(address, profile)) words.push_back(wide_of(a));
  if (_wgetenv(L"VANSIG_STUDIO_OFFSCREEN")) words.emplace_back(L"--window-position=-20000,-20000");
  words.insert(words.end(), extra.begin(), extra.end());
  // CreateProcessW may write to its command line, so it gets a string of its own that can be
  // changed.
  std::wstring line = command_line(words);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(browser->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    failure = "The browser could not be started: " + last_windows_error();
    return std::nullopt;
  }
  // The process handle stays open and passes to the caller.
  CloseHandle(info.hThread);
  return BrowserWindow{info.hProcess};
}

HWND find_studio_window() {
  struct Search {
    std::wstring title;
    HWND found = nullptr;
  } search{wide_of(kProductName)};
  EnumWindows([](HWND window, LPARAM data) -> BOOL {
    auto& s = *reinterpret_cast<Search*>(data);
    // TRUE goes on to the next window: hidden windows and those with an owner, such as dialogs,
    // are passed over.
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    // The whole title must match, so a window that merely contains the name is not taken.
    if (s.title != title) return TRUE;
    s.found = window;
    return FALSE;
  }, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool bring_studio_window_forward() {
  HWND window = find_studio_window();
  if (!window) return false;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

}  // namespace vansig
