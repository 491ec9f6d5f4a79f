// export_folder: a staged show written into a folder the user chose, exactly as onto a card.
#include <system_error>

#include "drives/show_writer.h"
#include "drives/volumes.h"
#include "publish/publish_handlers.h"
#include "stage/stage.h"
#include "storage/names.h"

namespace vansig {

Answer export_folder(Context& ctx, Call& call) {
  auto stage_id = arg_string(call, "stage");
  if (!stage_id) return failure(stage_id.error());
  auto dir = arg_string(call, "dir");
  if (!dir) return failure(dir.error());

  const std::filesystem::path target = path_of_text(*dir);
  std::error_code ec;
  if (target.empty() || !std::filesystem::is_directory(target, ec)) return failure("that folder is not there");
  auto stage = find_stage(ctx, *stage_id);
  if (!stage) return failure(stage.error());

  // No drive or card check and no volume flush: any folder will do. Progress is not shown.
  ShowWriterOptions options;
  options.card_mode = false;
  options.free_space = [&ctx](const std::filesystem::path& p) -> std::optional<std::uint64_t> {
    if (!ctx.volumes) return std::nullopt;
    auto space = ctx.volumes->space(p);
    if (!space) return std::nullopt;
    return space->free;
  };
  auto written = write_show(target, *stage, options);
  if (!written) return failure(written.error());
  return answer_json(path_text(written->folder));
}

}  // namespace vansig
