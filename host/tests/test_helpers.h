#pragma once
// Shared test scaffolding: a temp data folder and calls built in one line.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "app/program.h"
#include "core/call.h"
#ifdef _WIN32
#include <windows.h>

#include "common/windows_text_win.h"
#endif

// A symbolic link, or the test is skipped where the system makes none (Wine; Windows without the
// right to make links).
#define VANSIG_SYMLINK_OR_SKIP(target, link)                                                   \
  do {                                                                                         \
    std::error_code link_error;                                                                \
    std::filesystem::create_symlink(target, link, link_error);                                 \
    if (link_error) GTEST_SKIP() << "this system makes no symbolic links: " << link_error.message(); \
  } while (0)

// A folder's last-write time, or the test is skipped where the system sets none (Wine).
#define VANSIG_FOLDER_TIME_OR_SKIP(folder, time)                                                    \
  do {                                                                                              \
    std::error_code time_error;                                                                     \
    std::filesystem::last_write_time(folder, time, time_error);                                     \
    if (time_error) GTEST_SKIP() << "this system sets no time on a folder: " << time_error.message(); \
  } while (0)

namespace vansig::testing {

// A fresh folder under the system temp folder, removed when the test ends.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("vansig-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

 private:
  std::filesystem::path path_;
};

// True when the program runs under Wine rather than Windows itself.
inline bool under_wine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// The system's words for a failure, as commands pass them on: the C library's on Linux, Windows'
// own for the call that fails the same way there.
inline std::string system_words(std::errc e) {
#ifdef _WIN32
  switch (e) {
    case std::errc::no_such_file_or_directory: return windows_error_text(2);  // ERROR_FILE_NOT_FOUND
    case std::errc::is_a_directory: return windows_error_text(5);            // ERROR_ACCESS_DENIED
    case std::errc::file_too_large: return windows_error_text(223);          // ERROR_FILE_TOO_LARGE
    default: break;
  }
#endif
  return std::make_error_code(e).message();
}

// A path as the studio would send it: UTF-8 on Windows, the path's own bytes on Linux (even
// when they are not UTF-8).
inline std::string path_arg(const std::filesystem::path& p) {
  const std::u8string text = p.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

inline Call json_call(std::string name, json args = json::object()) {
  Call c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

inline Call raw_call(std::string name, std::string body, std::map<std::string, std::string> headers = {}) {
  Call c;
  c.name = std::move(name);
  c.body = std::move(body);
  c.headers = std::move(headers);
  return c;
}

}  // namespace vansig::testing
