/*
 * Checks made before a file is placed in a stage. The id must lead to an existing folder, the name
 * must be one a show may hold, and no file there may differ from it by case alone. They only look
 * at the disk and change nothing.
 */
#include "stage/stage.h"

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace vansig {

Result<std::filesystem::path> find_stage(Context& ctx, std::string_view stage_id) {
  const std::filesystem::path data = ctx.data_folder();
  if (!is_usable_file_name(stage_id)) return std::unexpected("not a usable file name: " + std::string(stage_id));
  std::filesystem::path stage = data / "stage" / std::string(stage_id);
  std::error_code ec;
  if (!std::filesystem::is_directory(stage, ec))
    return std::unexpected(std::string("this publish was already cleaned up; start it again"));
  return stage;
}

Result<std::string> check_show_file_name(std::string name) {
  if (!is_usable_file_name(name)) return std::unexpected("not a usable file name: " + name);
  if (is_show_file_name(name)) return name;
  return std::unexpected(name + " does not belong in a show");
}

Result<void> check_no_case_twin(const std::filesystem::path& stage, const std::string& name) {
  // Folds A to Z only: "Intro.JPG" becomes "intro.jpg", while the bytes of other letters stay as
  // they are.
  auto folded = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string wanted = folded(name);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(stage, ec)) {
    const std::string other = entry.path().filename().string();
    // An exact match is no twin, so a file can be placed again under its own name.
    if (other != name && folded(other) == wanted)
      return std::unexpected(name + " and " + other +
                             " differ only in letter case, and a card would keep only one of them. Give one of the "
                             "slides another name.");
  }
  // A folder that cannot be opened gives an empty loop, which without this check would pass as no
  // twin found.
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace vansig
