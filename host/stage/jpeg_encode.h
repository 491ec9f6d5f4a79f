#pragma once
// Slide pictures as JPEG: the studio draws a slide and hands over its pixels, and the host encodes
// them on a worker thread with libjpeg-turbo, many times faster than the web view's own encoder.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/args.h"

namespace vansig {

// `rgba`: width x height pixels, 4 bytes each, not premultiplied (as a canvas gives them). What is
// see-through is laid over black, as a web view does for a JPEG. `quality` 1 to 100.
Result<std::string> encode_jpeg(std::string_view rgba, std::uint32_t width, std::uint32_t height, int quality);

}  // namespace vansig
