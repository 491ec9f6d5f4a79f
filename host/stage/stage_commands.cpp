// stage_begin, stage_bytes, stage_text, stage_media, stage_abandon and stage_remove: a show's files gathered under
// their final names.
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/file.h"
#include "common/sha256.h"
#include "core/command_table.h"
#include "stage/file_copy.h"
#include "stage/stage.h"
#include "stage/stage_feed.h"

namespace vansig {

namespace fs = std::filesystem;

namespace {

constexpr auto kStaleAfter = std::chrono::seconds(86'400);

ordered_json staged_record(const std::string& name, const std::string& sha256, std::uint64_t size) {
  ordered_json r;
  r["name"] = name;
  r["sha256"] = sha256;
  r["size"] = size;
  return r;
}

// Removes every stage folder last written strictly more than a day before `now`. Never fails:
// anything it cannot list or remove simply stays. Plain files and links are not stages and stay.
void sweep_stale_stages(const fs::path& stage_folder, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  fs::directory_iterator it(stage_folder, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    std::error_code entry_ec;
    if (!entry.is_directory(entry_ec) || entry.is_symlink(entry_ec)) continue;
    auto written = entry.last_write_time(entry_ec);
    if (entry_ec) continue;
    auto age = now - std::chrono::file_clock::to_sys(written);
    if (age > kStaleAfter) fs::remove_all(entry.path(), entry_ec);
  }
}

// Writes the bytes as a new file at `path`. The file is written under a name no show file can have
// and renamed into place, so a card write that follows the stage never sees it half-written, and an
// earlier file of that name is replaced, never written into: it may be a hard link to a library file.
Result<void> write_new_file(const fs::path& path, std::string_view bytes) {
  const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".placing");
  auto written = [&]() -> Result<void> {
    auto f = File::open(temp, File::Mode::CreateWrite);
    if (!f) return std::unexpected(f.error().text);
    if (auto w = f->write_all(bytes); !w) return w;
    if (auto c = f->close(); !c) return c;
    return replace_file(temp, path);
  }();
  if (!written) {
    std::error_code ignored;
    fs::remove(temp, ignored);
  }
  return written;
}

// A show file name that the stage can take beside what it holds.
Result<std::string> placeable_name(const fs::path& stage, const std::string& raw_name) {
  auto name = check_show_file_name(raw_name);
  if (!name) return name;
  if (auto unique = check_no_case_twin(stage, *name); !unique) return std::unexpected(unique.error());
  return name;
}

Answer place_bytes(const fs::path& stage, const std::string& name, std::string_view bytes) {
  if (auto written = write_new_file(stage / name, bytes); !written) return failure(written.error());
  note_stage_placed(stage);
  return answer_json(staged_record(name, sha256_hex(bytes), bytes.size()));
}

Answer stage_begin(Context& ctx, Call&) {
  const fs::path stage_folder = ctx.data_folder() / "stage";
  const auto now = ctx.clock->now();
  sweep_stale_stages(stage_folder, now);

  const auto since_epoch = now.time_since_epoch();
  if (since_epoch.count() < 0) return failure("the system clock is set before 1970; set the right date and time");
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();

  std::error_code ec;
  fs::create_directories(stage_folder, ec);
  if (ec) return failure(ec.message());
  // A clock set back, or two stages begun within one microsecond, must not share a folder with
  // an earlier package's files: take the next free microsecond.
  for (;;) {
    std::string id = "s" + std::to_string(micros);
    if (fs::create_directory(stage_folder / id, ec)) return answer_json(id);
    if (ec) return failure(ec.message());
    ++micros;
  }
}

Answer stage_bytes(Context& ctx, Call& call) {
  auto stage_id = header(call, "x-stage");
  if (!stage_id) return failure(stage_id.error());
  auto stage = find_stage(ctx, *stage_id);
  if (!stage) return failure(stage.error());
  auto raw_name = header(call, "x-name");
  if (!raw_name) return failure(raw_name.error());
  auto name = placeable_name(*stage, *raw_name);
  if (!name) return failure(name.error());
  auto body = take_body(call);
  if (!body) return failure(body.error());
  return place_bytes(*stage, *name, *body);
}

Answer stage_text(Context& ctx, Call& call) {
  auto stage_id = arg_string(call, "stage");
  if (!stage_id) return failure(stage_id.error());
  auto raw_name = arg_string(call, "name");
  if (!raw_name) return failure(raw_name.error());
  auto text = arg_string(call, "text");
  if (!text) return failure(text.error());
  auto stage = find_stage(ctx, *stage_id);
  if (!stage) return failure(stage.error());
  auto name = placeable_name(*stage, *raw_name);
  if (!name) return failure(name.error());
  return place_bytes(*stage, *name, *text);
}

// The library file's name without its extension, when it is a content identifier.
bool names_its_digest(std::string_view stem) {
  if (stem.size() != 64) return false;
  for (char c : stem)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string without_extension(const std::string& file_name) {
  auto dot = file_name.rfind('.');
  return dot == std::string::npos ? file_name : file_name.substr(0, dot);
}

Answer stage_media(Context& ctx, Call& call) {
  auto stage_id = arg_string(call, "stage");
  if (!stage_id) return failure(stage_id.error());
  auto raw_name = arg_string(call, "name");
  if (!raw_name) return failure(raw_name.error());
  auto file_arg = arg_string(call, "file");
  if (!file_arg) return failure(file_arg.error());

  auto stage = find_stage(ctx, *stage_id);
  if (!stage) return failure(stage.error());
  auto name = placeable_name(*stage, *raw_name);
  if (!name) return failure(name.error());

  const fs::path library = ctx.data_folder() / "library";
  const fs::path file(*file_arg);
  // Path equality compares part by part, so doubled separators do not matter.
  const fs::path leaf = file.filename();
  if (leaf.empty() || leaf == "." || leaf == ".." || file.parent_path().empty() || file.parent_path() != library)
    return failure("only library files can be published");

  const fs::path target = *stage / *name;
  std::error_code ec;
  fs::remove(target, ec);
  fs::create_hard_link(file, target, ec);
  if (ec) {
    // Another volume, or a file system without links: an ordinary copy.
    if (auto copied = copy_file_flushed(file, target); !copied) return failure(copied.error());
  }
  ec.clear();
  const std::uint64_t size = fs::file_size(target, ec);
  if (ec) return failure(ec.message());

  note_stage_placed(*stage);

  const std::string stem = without_extension(file.filename().string());
  if (names_its_digest(stem)) return answer_json(staged_record(*name, stem, size));

  auto digest = file_digest(target);
  if (!digest) return failure(digest.error());
  return answer_json(staged_record(*name, digest->sha256, digest->size));
}

// The stage named by the call's "stage" argument.
Result<fs::path> stage_argument(Context& ctx, Call& call) {
  auto stage_id = arg_string(call, "stage");
  if (!stage_id) return std::unexpected(stage_id.error());
  return find_stage(ctx, *stage_id);
}

// The studio gives up on the package of this stage: a card write that follows it stops, leaving the card as it was.
Answer stage_abandon(Context& ctx, Call& call) {
  auto stage = stage_argument(ctx, call);
  if (!stage) return failure(stage.error());
  note_stage_abandoned(*stage);
  return answer_json(true);
}

// The studio no longer needs the stage (its publish dialog closed): its folder goes now rather than
// with the daily sweep. A write that still followed it would stop as for an abandoned package.
Answer stage_remove(Context& ctx, Call& call) {
  auto stage = stage_argument(ctx, call);
  if (!stage) return failure(stage.error());
  note_stage_abandoned(*stage);
  std::error_code ec;
  fs::remove_all(*stage, ec);
  if (ec) return failure(ec.message());
  return answer_json(true);
}

}  // namespace

void add_stage_commands(CommandTable& table) {
  table["stage_begin"] = {CommandKind::Direct, stage_begin};
  table["stage_bytes"] = {CommandKind::Direct, stage_bytes};
  table["stage_text"] = {CommandKind::Direct, stage_text};
  table["stage_media"] = {CommandKind::Task, stage_media};
  table["stage_abandon"] = {CommandKind::Direct, stage_abandon};
  table["stage_remove"] = {CommandKind::Task, stage_remove};
}

}  // namespace vansig
