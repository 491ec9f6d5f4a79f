#pragma once
#include <cstdint>

#include <gio/gio.h>

namespace vansig {

// A stream over bytes [offset, offset+length) of an open file; takes ownership of `fd`.
// Reads use pread, so WebKit may read it from its worker threads without a shared position.
GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace vansig
