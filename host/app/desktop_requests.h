#pragma once
// What the desktop's facilities (file and folder dialogs, opening addresses) are asked, read the
// same way on every system; each shell then shows its own dialogs.
#include <string>
#include <string_view>
#include <vector>

#include "core/args.h"

namespace vansig {

// The names the shells answer themselves (all begin with "shell_"), for the list of every command.
const std::vector<std::string_view>& desktop_command_names();

struct FileFilter {
  std::string name;                     // "Pictures"
  std::vector<std::string> extensions;  // "jpg", or "*" for any file
};

struct DialogRequest {
  std::string title;
  bool folder = false;
  bool multiple = false;
  std::vector<FileFilter> filters;  // only for files; malformed entries are left out
};

// The arguments of shell_open_files / shell_open_folder.
Result<DialogRequest> read_dialog_request(const Call& call, bool folder);

// The dialog's answer: a list of paths for files, one path or null for a folder.
Answer dialog_answer(const std::vector<std::string>& paths, bool folder);

// The address shell_open_url may open: only web and mail addresses leave the program, since
// anything else could start a local program.
Result<std::string> openable_address(const Call& call);

}  // namespace vansig
