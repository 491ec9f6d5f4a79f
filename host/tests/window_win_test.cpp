// The Windows shell's pieces that need no screen: how the browser is started and found, and the
// one-copy guard (under Wine in the project's tests).
#include <gtest/gtest.h>

#include <fstream>

#include <windows.h>
#include <shellapi.h>

#include "shell/command_line_win.h"
#include "shell/platform_commands_win.h"
#include "shell/single_instance_win.h"
#include "shell/window_win.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

// Every argument comes back whole when the started program reads its command line: spaces in a
// profile folder, quotes, and backslashes before a quote or at the end.
TEST(ShellWin, CommandLineRoundTripsEveryArgument) {
  const std::vector<std::wstring> words{
      L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      L"--app=http://127.0.0.1:5000/open?key=ab12",
      L"--user-data-dir=C:\\Users\\Zoë Müller\\AppData\\Roaming\\com.vantorsignage.studio\\window",
      L"",
      L"say \"hi\"",
      L"C:\\ends with\\",
      L"C:\\trailing\\\\",
      L"a\\\\\"b",
      L"tab\there",
  };
  int count = 0;
  const std::wstring line = command_line(words);
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(argv, nullptr);
  std::vector<std::wstring> back(argv, argv + count);
  LocalFree(argv);
  EXPECT_EQ(back, words) << std::string(line.begin(), line.end());
  EXPECT_EQ(quoted_argument(L"--no-first-run"), L"--no-first-run");  // plain words stay as they are
}

TEST(ShellWin, BrowserArgumentsFromATestAreSplitAsTheBrowserWouldRead) {
  EXPECT_EQ(split_command_line(L"--remote-debugging-port=0 --user-data-dir=\"/tmp/a b\""),
            (std::vector<std::wstring>{L"--remote-debugging-port=0", L"--user-data-dir=/tmp/a b"}));
  EXPECT_TRUE(split_command_line(L"").empty());
  EXPECT_TRUE(split_command_line(L"   ").empty());
}

// An App Paths entry is where Edge and Chrome say they are; an entry left behind by an
// uninstalled browser names a file that is gone and must not be started.
TEST(ShellWin, AppPathsEntryIsTakenOnlyWhenItsFileExists) {
  TempDir dir;
  const fs::path exe = dir.path() / "Edge Here" / "msedge.exe";
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << "MZ";
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vansig-test-browser.exe";
  auto set_entry = [&](const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))), ERROR_SUCCESS);
  };
  EXPECT_FALSE(app_path_of(L"vansig-test-browser.exe").has_value());
  set_entry(L"\"" + exe.wstring() + L"\"");  // some installers write it quoted
  auto found = app_path_of(L"vansig-test-browser.exe");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(fs::equivalent(*found, exe));
  set_entry((dir.path() / "gone" / "msedge.exe").wstring());
  EXPECT_FALSE(app_path_of(L"vansig-test-browser.exe").has_value());
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

TEST(ShellWin, ChosenBrowserComesFirst) {
  _wputenv_s(L"VANSIG_STUDIO_BROWSER", L"Z:\\usr\\bin\\chromium");
  auto browser = find_app_browser();
  _wputenv_s(L"VANSIG_STUDIO_BROWSER", L"");
  ASSERT_TRUE(browser.has_value());
  EXPECT_EQ(browser->wstring(), L"Z:\\usr\\bin\\chromium");
}

// One copy per data folder: a second start on the same folder (named with other letter case) is
// told apart and can reach the first; a start on another folder is a first copy of its own.
TEST(ShellWin, SecondStartOnTheSameDataFolderReachesTheFirst) {
  TempDir dir;
  SingleInstance first(dir.path() / "Data");
  ASSERT_TRUE(first.first());
  {
    SingleInstance second(fs::path(dir.path().wstring() + L"\\DATA"));
    EXPECT_EQ(SingleInstance::name_for(dir.path() / L"Zoë"), SingleInstance::name_for(dir.path() / L"ZOË"));
    EXPECT_FALSE(second.first());
    EXPECT_EQ(WaitForSingleObject(first.shown_event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(second.signal_first());
    EXPECT_EQ(WaitForSingleObject(first.shown_event(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(first.shown_event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));  // once per start
  }
  SingleInstance other(dir.path() / "Other");
  EXPECT_TRUE(other.first());
}

TEST(ShellWin, TheOneCopyEndsAndTheNextStartIsFirstAgain) {
  TempDir dir;
  { SingleInstance gone(dir.path()); ASSERT_TRUE(gone.first()); }
  SingleInstance next(dir.path());
  EXPECT_TRUE(next.first());
}

TEST(ShellWin, DialogFilterPatterns) {
  EXPECT_EQ(dialog_filter_patterns({"Pictures", {"jpg", "png"}}), L"*.jpg;*.png");
  EXPECT_EQ(dialog_filter_patterns({"Any file", {"*"}}), L"*.*");
  EXPECT_EQ(dialog_filter_patterns({"Nothing named", {}}), L"*.*");
}

// Without a facility (the data folder given, as in tests) nothing is offered and nothing installs.
TEST(ShellWin, UpdateCommandsWithoutAFacilityOfferNothing) {
  WindowsShell shell;
  bool handed_on = false;
  shell.update_installed = [&](std::filesystem::path) { handed_on = true; };
  std::optional<Answer> checked, installed;
  Call check;
  check.name = "shell_check_update";
  check.args = json::object();
  ASSERT_TRUE(run_platform_command(shell, check, [&](Answer a) { checked = std::move(a); }));
  ASSERT_TRUE(checked.has_value() && checked->has_value());
  EXPECT_TRUE((*checked)->value.is_null());
  Call install;
  install.name = "shell_install_update";
  install.args = json::object();
  ASSERT_TRUE(run_platform_command(shell, install, [&](Answer a) { installed = std::move(a); }));
  ASSERT_TRUE(installed.has_value());
  EXPECT_FALSE(installed->has_value());
  EXPECT_FALSE(handed_on);
  Call other;
  other.name = "state_load";
  EXPECT_FALSE(run_platform_command(shell, other, [](Answer) {}));
}

// A second start while the window is minimised: the window comes back from the task bar. Needs a
// screen for the window (under Wine, an X display); without one the case is skipped.
TEST(ShellWin, BringingTheWindowForwardRestoresItFromMinimised) {
  EXPECT_FALSE(bring_studio_window_forward());  // none on the screen yet
  WNDCLASSW kind{};
  kind.lpfnWndProc = DefWindowProcW;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.lpszClassName = L"VansigTestStudioWindow";
  RegisterClassW(&kind);
  HWND window = CreateWindowExW(0, kind.lpszClassName, L"Vantor Redavez Studio", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                nullptr, nullptr, kind.hInstance, nullptr);
  if (!window) GTEST_SKIP() << "no window can be made here (no screen)";
  ShowWindow(window, SW_SHOWMINIMIZED);
  ASSERT_TRUE(IsIconic(window));
  EXPECT_EQ(find_studio_window(), window);
  EXPECT_TRUE(bring_studio_window_forward());
  EXPECT_FALSE(IsIconic(window));
  DestroyWindow(window);
}
