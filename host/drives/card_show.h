#pragma once
// What a card already holds: the show folder's name, slide count and time of its last change.
#include <filesystem>

#include "core/call.h"

namespace vansig {

inline constexpr const char* kShowFolder = "VANTOR_SIGNAGE";

// The show record ({name, files, at, link_only}) of the show folder under `root`, or null.
ordered_json read_card_show(const std::filesystem::path& root);

}  // namespace vansig
