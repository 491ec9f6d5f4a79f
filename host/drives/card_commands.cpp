// card_write and card_link: a staged show, or a connect card's settings, onto a card.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "core/command_table.h"
#include "drives/card_show.h"
#include "drives/drive_check.h"
#include "drives/file_ops.h"
#include "drives/show_writer.h"
#include "drives/volumes.h"
#include "stage/stage.h"

namespace vansig {

namespace fs = std::filesystem;

namespace {

Answer card_write(Context& ctx, Call& call) {
  auto stage_id = arg_string(call, "stage");
  if (!stage_id) return failure(stage_id.error());
  auto drive = arg_string(call, "drive");
  if (!drive) return failure(drive.error());
  auto serial = arg_u32_optional(call, "serial");
  if (!serial) return failure(serial.error());
  auto progress = arg_progress(call);
  if (!progress) return failure(progress.error());

  VolumeProvider& volumes = *ctx.volumes;
  auto volume = check_drive(volumes, *drive);
  if (!volume) return failure(volume.error());
  if (*serial) {
    auto info = volumes.info(*volume);
    if (!info || info->serial != **serial)
      return failure("The card or stick was changed. Check which one is plugged in and try again.");
  }
  auto stage = find_stage(ctx, *stage_id);
  if (!stage) return failure(stage.error());

  ShowWriterOptions options;
  options.card_mode = true;
  options.progress = *progress;
  options.free_space = [&volumes](const fs::path& p) -> std::optional<std::uint64_t> {
    if (auto s = volumes.space(p)) return s->free;
    return std::nullopt;
  };
  auto written = write_show(volume->root, *stage, options);
  if (!written) return failure(written.error());
  volumes.flush(*volume);
  return answer_json(write_result_json(*written));
}

Status write_settings_file(const fs::path& file, const std::string& text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(describe_errno(errno));
  FileOps& ops = system_file_ops();
  Status s = ops.write_all(fd, text.data(), text.size());
  if (s) s = ops.sync(fd);
  if (::close(fd) != 0 && s) s = std::unexpected(describe_errno(errno));
  return s;
}

Answer card_link(Context& ctx, Call& call) {
  auto drive = arg_string(call, "drive");
  if (!drive) return failure(drive.error());
  auto settings = arg_string(call, "settings");
  if (!settings) return failure(settings.error());
  auto replace = arg_bool_or(call, "replace", false);
  if (!replace) return failure(replace.error());

  try {
    json parsed = json::parse(*settings);
    (void)parsed;
  } catch (const json::parse_error& e) {
    return failure(e.what());
  }
  auto volume = check_drive(*ctx.volumes, *drive);
  if (!volume) return failure(volume.error());

  const fs::path show = volume->root / kShowFolder;
  FileOps& ops = system_file_ops();
  if (ops.is_dir(show)) {
    bool holds_show = false;
    if (auto entries = ops.list(show))
      for (auto& e : *entries) holds_show = holds_show || is_media_file_name(e.name);
    if (holds_show) {
      if (!*replace) return failure("HAS_SHOW");
      auto since = ctx.clock->now().time_since_epoch();
      if (since.count() < 0) return failure("the system clock is set before 1970");
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
      auto aside = volume->root / (std::string(kShowFolder) + ".show-" + std::to_string(seconds));
      if (auto r = ops.rename(show, aside); !r) return failure(r.error());
    }
  }
  if (auto r = ops.create_dirs(show); !r) return failure("could not write to this drive: " + r.error());
  if (auto r = write_settings_file(show / "settings.json", *settings); !r) return failure(r.error());
  return answer_json(write_result_json(WriteResult{1, settings->size(), show}));
}

}  // namespace

void add_card_commands(CommandTable& table) {
  table["card_write"] = Command{CommandKind::Task, card_write};
  table["card_link"] = Command{CommandKind::Direct, card_link};
}

}  // namespace vansig
