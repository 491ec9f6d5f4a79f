/*
 * Encodes RGBA pixels as a JPEG held in a string. encode_jpeg checks the arguments and owns the
 * buffers, while encode_rows drives libjpeg row by row. A libjpeg error goes through jump_out,
 * which stores the message and jumps back into encode_rows; that returns false, and encode_jpeg
 * turns the message into its error.
 */
#include "stage/jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace vansig {

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, which jump_out casts to the
// whole struct.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jump_out(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorJump*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

// Kept free of objects with destructors: libjpeg leaves through longjmp on an error.
bool encode_rows(const unsigned char* rgba, std::uint32_t width, std::uint32_t height, int quality,
                 unsigned char* row, unsigned char** out, unsigned long* out_size, ErrorJump& err) {
  jpeg_compress_struct c;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jump_out;
  // Must be set before the first libjpeg call that can fail, since jump_out lands here.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, out, out_size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < height) {
    // Widened to size_t before multiplying, so large pictures do not overflow 32 bits.
    const unsigned char* in = rgba + static_cast<std::size_t>(c.next_scanline) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, in += 4) {
      // JPEG has no alpha, so the colour is blended onto black; adding 127 rounds to nearest. A
      // channel of 200 with alpha 128 gives (25600 + 127) / 255 = 100; alpha 255 leaves it at 200.
      const unsigned a = in[3];
      row[x * 3] = static_cast<unsigned char>((in[0] * a + 127) / 255);
      row[x * 3 + 1] = static_cast<unsigned char>((in[1] * a + 127) / 255);
      row[x * 3 + 2] = static_cast<unsigned char>((in[2] * a + 127) / 255);
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

}  // namespace

Result<std::string> encode_jpeg(std::string_view rgba, std::uint32_t width, std::uint32_t height, int quality) {
  if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return std::unexpected(std::string("a picture must be between 1 and 65500 pixels on each side"));
  // Computed in 64 bits: 65500 x 65500 x 4 is 17,161,000,000, beyond a 32-bit product. The match
  // keeps encode_rows from reading past the pixels.
  if (rgba.size() != static_cast<std::uint64_t>(width) * height * 4)
    return std::unexpected(std::string("the picture's bytes do not match its size"));
  if (quality < 1 || quality > 100) return std::unexpected(std::string("the picture quality must be 1 to 100"));
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  ErrorJump err{};
  const bool ok = encode_rows(reinterpret_cast<const unsigned char*>(rgba.data()), width, height, quality, row.data(),
                              &out, &out_size, err);
  std::string bytes;
  if (ok && out) bytes.assign(reinterpret_cast<const char*>(out), out_size);
  // libjpeg allocates this buffer with malloc, hence free; a null pointer is fine here.
  std::free(out);
  if (!ok) return std::unexpected(std::string("the picture could not be encoded: ") + err.message);
  return bytes;
}

}  // namespace vansig
