#pragma once
// The desktop's own facilities on Windows, reached over the command channel (names "shell_"):
// the file and folder dialogs and opening addresses. Each runs on a thread of its own, since a
// dialog waits for the user and the server's thread must not.
#include <functional>
#include <string>

#include "app/desktop_requests.h"
#include "core/call.h"

namespace vansig {

// Runs `call` when it names one of the shell's facilities and answers through `reply` (perhaps
// later, from another thread); false for any other name.
bool run_platform_command(Call& call, const std::function<void(Answer)>& reply);

// The dialog's filter patterns for one filter: "*.jpg;*.png", or "*.*" for any file.
std::wstring dialog_filter_patterns(const FileFilter& filter);

}  // namespace vansig
