#pragma once
// Where the program looks for updates and the one key whose signature it believes. Releases are
// signed with the secret half of this minisign key, which never enters this repository.
#include <string_view>

namespace vansig {

inline constexpr std::string_view kReleasePublicKey = "RWRlBDj3zjU1cpM0bkuz2Y8NKibgsw95SqqIBSX6fQdIFWkNqcttrFLw";
inline constexpr std::string_view kUpdateFeedUrl = "https://www.vantorsignage.com/downloads/studio/latest.json";

}  // namespace vansig
