/*
 * Receives a file in pieces and turns it into library content named by its SHA-256. Opening
 * creates a part file and answers an id, writes go to byte positions under that id, and closing or
 * aborting takes the stream out of the shared table before working on it. The table's lock covers
 * opening, writing and taking, so a taken stream belongs to its taker alone and the long hashing
 * runs outside the lock.
 */
#include "storage/stream_table.h"

#include <memory>

#include "storage/library.h"
#include "storage/names.h"
#include "common/sha256.h"

namespace vansig {

std::shared_ptr<StreamTable> make_stream_table() { return std::make_shared<StreamTable>(); }

Result<std::string> StreamTable::open(const std::filesystem::path& library_dir, std::string ext,
                                      std::uint64_t nanoseconds) {
  std::lock_guard guard(lock_);
  while (streams_.contains(std::to_string(nanoseconds))) ++nanoseconds;
  auto part = create_part_file(library_dir, "tmp-", nanoseconds);
  if (!part) return std::unexpected(part.error());
  // The id follows the number the part file was given, not the one asked for, so the two agree.
  auto id = std::to_string(part->number);
  streams_.emplace(id, OpenStream{part->path, std::move(part->file), std::move(ext)});
  return id;
}

Result<void> StreamTable::write(const std::string& id, std::uint64_t position, std::string_view bytes) {
  std::lock_guard guard(lock_);
  auto it = streams_.find(id);
  if (it == streams_.end()) return std::unexpected(std::string("no such stream"));
  // Written while the lock is held, so take() cannot move the file away in the middle of a write;
  // writes to other streams wait meanwhile.
  return it->second.file.write_at(position, bytes);
}

std::optional<OpenStream> StreamTable::take(const std::string& id) {
  std::lock_guard guard(lock_);
  auto it = streams_.find(id);
  if (it == streams_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the table's entry.
  OpenStream stream = std::move(it->second);
  streams_.erase(it);
  return stream;
}

namespace {

Answer stream_open(Context& ctx, Call& call) {
  auto name = arg_string(call, "name");
  if (!name) return failure(name.error());
  auto usable = usable_file_name(std::move(*name));
  if (!usable) return failure(usable.error());
  auto library = library_folder(ctx.data_folder());
  // A name with no extension and one ending in a dot both open with an empty extension, and so end
  // up stored without one.
  auto id = ctx.streams->open(library, lowercase_extension(*usable).value_or(""),
                              nanoseconds_since_1970(ctx.clock->now()));
  if (!id) return failure(id.error());
  return answer_json(*id);
}

// The id and position come in headers, which leaves the body to be the piece's bytes and nothing
// else.
Answer stream_write(Context& ctx, Call& call) {
  auto id = header(call, "x-id");
  if (!id) return failure(id.error());
  auto position_text = header(call, "x-pos");
  if (!position_text) return failure(position_text.error());
  auto position = parse_position(*position_text);
  if (!position) return failure(position.error());
  auto body = take_body(call);
  if (!body) return failure(body.error());
  if (auto written = ctx.streams->write(*id, *position, *body); !written) return failure(written.error());
  return answer_json(nullptr);
}

// Hashes the file by reading it back from the start: pieces may arrive in any order, but a digest
// needs the bytes in sequence. The data is synced first, so it is flushed before the file gets its
// content name.
Result<LibraryRecord> finish_stream(OpenStream stream) {
  if (auto s = stream.file.sync(); !s) return std::unexpected(s.error());
  if (auto c = stream.file.close(); !c) return std::unexpected(c.error());

  auto input = File::open(stream.part, File::Mode::Read);
  if (!input) return std::unexpected(input.error().text);
  Sha256 digest;
  std::uint64_t size = 0;
  std::unique_ptr<char[]> buffer(new char[kCopyPieceBytes]);
  for (;;) {
    auto n = input->read(buffer.get(), kCopyPieceBytes);
    if (!n) return std::unexpected(n.error());
    // A read of zero bytes is the end of the file; an empty stream therefore gets the digest of no
    // bytes and size 0.
    if (*n == 0) break;
    digest.add(std::string_view(buffer.get(), *n));
    size += *n;
  }
  // Closed before the part file is settled, since an open handle can keep a file from being moved
  // on Windows.
  input->close();

  LibraryRecord record;
  record.id = digest.hex();
  // A stream opened without an extension is stored under its digest alone.
  record.file = stream.part.parent_path() / (stream.ext.empty() ? record.id : record.id + "." + stream.ext);
  record.bytes = size;
  record.ext = stream.ext;
  if (auto settled = settle_part_file(stream.part, record.file); !settled) return std::unexpected(settled.error());
  return record;
}

Answer stream_close(Context& ctx, Call& call) {
  auto id = arg_string(call, "id");
  if (!id) return failure(id.error());
  // Taking comes first, so a second close or a late write with this id is told "no such stream".
  auto stream = ctx.streams->take(*id);
  if (!stream) return failure("no such stream");
  auto record = finish_stream(std::move(*stream));
  if (!record) return failure(record.error());
  return answer_json(record->to_json());
}

Answer stream_abort(Context& ctx, Call& call) {
  auto id = arg_string(call, "id");
  if (!id) return failure(id.error());
  // An unknown id is not an error here, so an abort may be repeated or come after a close.
  if (auto stream = ctx.streams->take(*id)) {
    // The open file is replaced before the removal, because Windows can refuse to delete a file
    // that is still open.
    stream->file = File();
    std::error_code ec;
    std::filesystem::remove(stream->part, ec);
  }
  return answer_json(nullptr);
}

}  // namespace

void add_stream_commands(CommandTable& table) {
  table["stream_open"] = {CommandKind::Direct, stream_open};
  table["stream_write"] = {CommandKind::Direct, stream_write};
  // Closing has a different kind from the rest: it syncs and rereads the whole file, so its time
  // grows with the file's size.
  table["stream_close"] = {CommandKind::Task, stream_close};
  table["stream_abort"] = {CommandKind::Direct, stream_abort};
}

}  // namespace vansig
