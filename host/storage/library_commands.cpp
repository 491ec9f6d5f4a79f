#include <filesystem>

#include "core/command_table.h"
#include "common/file.h"
#include "storage/library.h"
#include "storage/names.h"
#include "storage/stream_table.h"

namespace vansig {

namespace {

Answer library_import(Context& ctx, Call& call) {
  auto source = arg_string(call, "path");
  if (!source) return failure(source.error());
  auto record = import_file(library_folder(ctx.data_folder()), *source, *ctx.clock);
  if (!record) return failure(record.error());
  return answer_json(record->to_json());
}

Answer library_write(Context& ctx, Call& call) {
  auto name = header(call, "x-name");
  if (!name) return failure(name.error());
  auto usable = usable_file_name(std::move(*name));
  if (!usable) return failure(usable.error());
  if (is_content_name(*usable) || is_part_name(*usable)) return failure("not a usable file name: " + *usable);
  auto body = take_body(call);
  if (!body) return failure(body.error());

  // Written beside its name and renamed over it once flushed: a full disk or a crash never
  // leaves a half-written picture, nor destroys the one it replaces.
  const auto library = library_folder(ctx.data_folder());
  const auto path = library / *usable;
  auto part = create_part_file(library, "write-", nanoseconds_since_1970(ctx.clock->now()));
  if (!part) return failure(part.error());
  Result<void> written = part->file.write_all(*body);
  if (written) written = part->file.sync();
  if (written) written = part->file.close();
  if (written) written = replace_file(part->path, path);
  if (!written) {
    std::error_code ec;
    std::filesystem::remove(part->path, ec);
    return failure(written.error());
  }
  (void)sync_folder(library);
  ordered_json answer;
  answer["file"] = path_text(path);
  answer["bytes"] = body->size();
  return answer_json(std::move(answer));
}

// Only the last part of each entry counts, so nothing outside the library folder is ever deleted;
// part files belong to imports and streams that may still be running, and are never forgotten.
Answer library_forget(Context& ctx, Call& call) {
  auto entries = arg_string_list(call, "files");
  if (!entries) return failure(entries.error());
  const auto library = library_folder(ctx.data_folder());
  std::uint64_t total = 0;
  for (const auto& entry : *entries) {
    auto name = last_part(entry, true);
    if (!name || !is_valid_utf8(*name) || !is_usable_file_name(*name) || is_part_name(*name)) continue;
    std::error_code ec;
    auto status = std::filesystem::symlink_status(library / *name, ec);
    if (ec || !std::filesystem::is_regular_file(status)) continue;
    auto size = std::filesystem::file_size(library / *name, ec);
    if (ec) continue;
    if (std::filesystem::remove(library / *name, ec) && !ec) total += size;
  }
  return answer_json(total);
}

// Reads only files directly in the library folder: the folder part of the path, compared part by
// part, must be the library folder itself.
Answer file_read(Context& ctx, Call& call) {
  auto file = arg_string(call, "file");
  if (!file) return failure(file.error());
  const auto library = library_folder(ctx.data_folder());
  auto parts = path_parts(*file, true);
  if (parts.size() < 2) return failure("only library files can be read");
  // "/" first: from a root; a Windows path starts with its drive ("C:") instead.
  if (parts.front() != "/" && !path_of_text(*file).is_absolute()) {
    auto absolute = path_parts(path_text(std::filesystem::current_path()), kBackslashSeparates);
    parts.insert(parts.begin(), absolute.begin(), absolute.end());
  }
  const auto library_parts = path_parts(path_text(library), kBackslashSeparates);
  if (parts.back() == ".." ||
      !std::equal(library_parts.begin(), library_parts.end(), parts.begin(), parts.end() - 1))
    return failure("only library files can be read");

  auto bytes = read_whole_file(library / parts.back());
  if (!bytes) return failure(bytes.error());
  return answer_bytes(std::move(*bytes));
}

}  // namespace

void add_library_commands(CommandTable& table) {
  table["library_import"] = {CommandKind::Task, library_import};
  table["library_write"] = {CommandKind::Direct, library_write};
  table["library_forget"] = {CommandKind::Direct, library_forget};
  table["file_read"] = {CommandKind::Direct, file_read};
  add_stream_commands(table);
}

}  // namespace vansig
