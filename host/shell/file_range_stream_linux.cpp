/*
 * Presents one slice of an open file as a GIO input stream. The constructor function fixes a
 * position and an end, each read moves the position forward, and reaching the end looks like end
 * of file to the reader. The stream owns the descriptor until it is closed or finalized.
 */
#include "shell/file_range_stream_linux.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

G_BEGIN_DECLS
#define VANSIG_TYPE_FILE_RANGE_STREAM (vansig_file_range_stream_get_type())
G_DECLARE_FINAL_TYPE(VansigFileRangeStream, vansig_file_range_stream, VANSIG, FILE_RANGE_STREAM, GInputStream)
G_END_DECLS

struct _VansigFileRangeStream {
  GInputStream parent;
  int fd;
  guint64 position;
  guint64 end;
};

G_DEFINE_TYPE(VansigFileRangeStream, vansig_file_range_stream, G_TYPE_INPUT_STREAM)

static gssize range_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = VANSIG_FILE_RANGE_STREAM(stream);
  // With offset 100 and length 50, a read of 64 asks for 50 bytes; once those are read, the next
  // one returns 0, the end of the stream.
  gsize want = static_cast<gsize>(std::min<guint64>(count, self->end - self->position));
  if (want == 0) return 0;
  ssize_t n;
  do n = pread(self->fd, buffer, want, static_cast<off_t>(self->position));
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    int e = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(e), g_strerror(e));
    return -1;
  }
  self->position += static_cast<guint64>(n);
  return n;
}

static gboolean range_close(GInputStream* stream, GCancellable*, GError**) {
  auto* self = VANSIG_FILE_RANGE_STREAM(stream);
  if (self->fd >= 0) close(self->fd);
  // Marks the descriptor as gone, so range_finalize cannot close a number that has since been
  // reused.
  self->fd = -1;
  return TRUE;
}

static void range_finalize(GObject* object) {
  auto* self = VANSIG_FILE_RANGE_STREAM(object);
  if (self->fd >= 0) close(self->fd);
  G_OBJECT_CLASS(vansig_file_range_stream_parent_class)->finalize(object);
}

static void vansig_file_range_stream_class_init(VansigFileRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = range_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = range_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = range_close;
}

// Zero is a valid descriptor, so -1 has to mean none.
static void vansig_file_range_stream_init(VansigFileRangeStream* self) { self->fd = -1; }

namespace vansig {

GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length) {
  auto* self = VANSIG_FILE_RANGE_STREAM(g_object_new(VANSIG_TYPE_FILE_RANGE_STREAM, nullptr));
  self->fd = fd;
  self->position = offset;
  self->end = offset + length;
  return G_INPUT_STREAM(self);
}

}  // namespace vansig
