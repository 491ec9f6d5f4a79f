/*
 * Folder operations on std::filesystem's non-throwing overloads: the two queries turn an error
 * into false, the others hand its message back as a Result.
 */
#include "drives/folder_ops.h"

#include <system_error>

namespace vansig {

namespace fs = std::filesystem;

bool folder_exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool anything_at(const fs::path& p) {
  std::error_code ec;
  // Looks at the link itself, not its target, so a broken link still counts as present.
  return fs::exists(fs::symlink_status(p, ec));
}

Result<std::vector<DirEntry>> list_folder(const fs::path& p) {
  std::vector<DirEntry> out;
  std::error_code ec;
  fs::directory_iterator it(p, ec);
  if (ec) return std::unexpected(ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    DirEntry e;
    e.name = it->path().filename().string();
    std::error_code sec;
    // is_regular_file follows links, hence the second test. Folders and links stay in the list
    // with size 0.
    e.regular = it->is_regular_file(sec) && !it->is_symlink(sec);
    if (e.regular) {
      e.size = it->file_size(sec);
      // Gone since the folder was read (a file placed under its final name meanwhile): not listed.
      if (sec == std::errc::no_such_file_or_directory) continue;
      if (sec) return std::unexpected(sec.message());
    }
    out.push_back(std::move(e));
  }
  // A failed step ends the loop, so without this check a partial list would pass as whole.
  if (ec) return std::unexpected(ec.message());
  return out;
}

Status remove_tree(const fs::path& p) {
  std::error_code ec;
  // A path that does not exist is no error.
  fs::remove_all(p, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

Status make_folders(const fs::path& p) {
  std::error_code ec;
  // Missing parents are made too, and a folder already there counts as success.
  fs::create_directories(p, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace vansig
