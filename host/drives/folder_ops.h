#pragma once
// The show writer's folder operations that std::filesystem carries the same way on every system;
// the platform file operations (file_ops_linux.cpp, file_ops_win.cpp) share them.
#include <filesystem>
#include <vector>

#include "drives/file_ops.h"

namespace vansig {

bool folder_exists(const std::filesystem::path&);
// True for anything under the name, a broken symbolic link included.
bool anything_at(const std::filesystem::path&);
Result<std::vector<DirEntry>> list_folder(const std::filesystem::path&);
Status remove_tree(const std::filesystem::path&);
Status make_folders(const std::filesystem::path&);

}  // namespace vansig
