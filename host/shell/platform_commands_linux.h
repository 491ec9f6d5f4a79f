#pragma once
// The desktop's own facilities, reached over the same channel as commands but answered by the
// shell: file and folder dialogs, opening addresses, the update check.
#include <functional>
#include <string_view>
#include <vector>

#include "core/call.h"

namespace vansig {

struct Shell;

// Runs `call` when it names one of the shell's facilities (names begin with "shell_") and
// answers through `reply`; false for any other name.
bool run_platform_command(Shell& shell, Call& call, const std::function<void(Answer)>& reply);

// The names run_platform_command answers, for the list of every command the host knows.
const std::vector<std::string_view>& platform_command_names();

}  // namespace vansig
