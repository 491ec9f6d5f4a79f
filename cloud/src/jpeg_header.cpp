#include "jpeg_header.hpp"

#include <cstdint>

namespace cloud {

std::optional<JpegSize> jpeg_size(std::string_view b) {
  auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
  if (b.size() < 4 || at(0) != 0xFF || at(1) != 0xD8 || at(2) != 0xFF) return std::nullopt;
  std::size_t i = 2;
  // Every segment up to the frame header has a length; the picture data only comes after it.
  while (i + 4 <= b.size()) {
    if (at(i) != 0xFF) return std::nullopt;
    std::uint8_t marker = at(i + 1);
    if (marker == 0xFF) {  // fill byte before a marker
      ++i;
      continue;
    }
    // Markers without a length (TEM, RST, SOI, EOI) do not belong before the frame header.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) return std::nullopt;
    std::size_t length = (static_cast<std::size_t>(at(i + 2)) << 8) | at(i + 3);
    if (length < 2 || i + 2 + length > b.size()) return std::nullopt;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      if (length < 8) return std::nullopt;
      int height = (at(i + 5) << 8) | at(i + 6);
      int width = (at(i + 7) << 8) | at(i + 8);
      if (width == 0 || height == 0) return std::nullopt;
      return JpegSize{width, height};
    }
    // Any other frame type (lossless, hierarchical, arithmetic) or the scan before a frame.
    if ((marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDA)
      return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

}  // namespace cloud
