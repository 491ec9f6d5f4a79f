// Placeholder bodies until the staging area lands.
#include "stage/stage.h"

namespace vansig {

Result<std::filesystem::path> find_stage(Context&, std::string_view) { return std::unexpected(std::string("not built yet")); }
Result<std::string> check_show_file_name(std::string name) { return name; }
bool is_media_file_name(std::string_view) { return false; }
Result<FileDigest> file_digest(const std::filesystem::path&) { return std::unexpected(std::string("not built yet")); }

}  // namespace vansig
