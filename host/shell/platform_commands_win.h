#pragma once
// The desktop's own facilities on Windows, reached over the command channel (names "shell_"):
// the file and folder dialogs, opening addresses and the update. Each runs on a thread of its own,
// since a dialog waits for the user and the server's thread must not.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/desktop_requests.h"
#include "core/call.h"
#include "update/update_facility.h"

namespace vansig {

struct WindowsShell {
  std::shared_ptr<UpdateFacility> update;  // null when the data folder is overridden (tests)
  // Handed the verified installer once an update is in place: the program closes its window and,
  // once the page has saved, starts it.
  std::function<void(std::filesystem::path)> update_installed;
};

// Runs `call` when it names one of the shell's facilities and answers through `reply` (perhaps
// later, from another thread); false for any other name.
bool run_platform_command(WindowsShell& shell, Call& call, const std::function<void(Answer)>& reply);

// The dialog's filter patterns for one filter: "*.jpg;*.png", or "*.*" for any file.
std::wstring dialog_filter_patterns(const FileFilter& filter);

}  // namespace vansig
