#pragma once
// Content files that nothing names any more: an import whose entry the studio later dropped, the
// original of a converted video, a file whose entry was lost with an unsaved change. The studio's
// own sweep forgets only files its entries name, so these would stay for good without this one.
#include <filesystem>

#include "core/clock.h"

namespace vansig {

// Deletes the library's content files (SHA-256 names) that the stored project names nowhere, under
// the studio sweep's own rules: only when "studio.json" reads as a whole project (an object with a
// `library` object and a `shows` list), and only files untouched for a day or more, so that an
// import whose entry is not saved yet is never taken. Answers the bytes deleted.
std::uintmax_t sweep_unnamed_content(const std::filesystem::path& data_dir, const Clock& clock);

}  // namespace vansig
