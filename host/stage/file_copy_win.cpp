/*
 * Copies a file a piece at a time into a dot-named temporary beside the target, and puts it in the
 * target's place only after sync and close have succeeded.
 */
#include "stage/file_copy.h"

#include <system_error>
#include <vector>

#include "common/file.h"

namespace vansig {

Result<void> copy_file_flushed(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  // An error in this test counts as "not a directory" and leaves the open below to report the
  // trouble.
  if (std::filesystem::is_directory(from, ec))
    return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  auto in = File::open(from, File::Mode::Read);
  if (!in) return std::unexpected(in.error().text);

  // A name no show file can have (show file names never begin with a dot).
  const std::filesystem::path temp = to.parent_path() / ("." + to.filename().string() + ".copying");
  auto out = File::open(temp, File::Mode::CreateWrite);
  if (!out) return std::unexpected(out.error().text);

  // Closes first, since Windows as a rule will not delete a file that is still open; a failed
  // removal is ignored so that `why` is what gets reported.
  auto fail = [&](std::string why) -> Result<void> {
    (void)out->close();
    std::filesystem::remove(temp, ec);
    return std::unexpected(std::move(why));
  };
  std::vector<char> buffer(1 << 20);
  for (;;) {
    auto n = in->copy_to(*out, buffer.size(), buffer);
    if (!n) return fail(n.error());
    if (*n == 0) break;
  }
  if (auto synced = out->sync(); !synced) return fail(synced.error());
  if (auto closed = out->close(); !closed) return fail(closed.error());
  if (auto renamed = replace_file(temp, to); !renamed) return fail(renamed.error());
  return {};
}

}  // namespace vansig
