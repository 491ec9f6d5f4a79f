#pragma once
// The size a JPEG declares, read from its markers without decoding it: enough to refuse what a
// screen must not send (any other file, a picture larger than asked for).
#include <optional>
#include <string_view>

namespace cloud {

struct JpegSize {
  int width = 0;
  int height = 0;
};

// The width and height of a baseline or progressive JPEG (SOI, then segments up to its SOF0, SOF1
// or SOF2), or nullopt for anything else: another kind of JPEG, a cut-off file, not a JPEG at all.
std::optional<JpegSize> jpeg_size(std::string_view bytes);

}  // namespace cloud
