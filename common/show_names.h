#pragma once
// What a file of a show may be called: the one rule the studio, the service and the screens share.
#include <string_view>

namespace vansig {

// 1..120 bytes of ASCII letters, digits, '-', '.', '_', not starting with '.': never a path, a
// hidden file, "." or "..". Every file of a show is stored under such a name, on a card, in a stage,
// in the service and on a screen.
bool is_usable_file_name(std::string_view name);

// jpg, jpeg, png, webp, mp4, m4v, webm in any letter case.
bool is_media_file_name(std::string_view name);

// A file the studio puts in a show: "README.txt", "settings.json" or a media file, under a usable name.
bool is_show_file_name(std::string_view name);

}  // namespace vansig
