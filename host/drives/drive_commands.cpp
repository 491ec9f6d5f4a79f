// drives_list and drive_eject: the cards and disks a show can go on, and making a card safe to pull out.
#include "core/command_table.h"
#include "drives/card_show.h"
#include "drives/drive_check.h"
#include "drives/volumes.h"

namespace vansig {

void add_card_commands(CommandTable&);  // drives/card_commands.cpp

namespace {

// Asks the provider afresh on each call. A volume that gives no information is left out and does
// not fail the whole list.
Answer drives_list(Context& ctx, Call& call) {
  auto removable_only = arg_bool_or(call, "removableOnly", false);
  if (!removable_only) return failure(removable_only.error());
  VolumeProvider& volumes = *ctx.volumes;
  ordered_json out = ordered_json::array();
  for (const Volume& v : volumes.volumes()) {
    if (v.type == DriveType::Other) continue;
    // Fixed disks are listed unless the caller asks for removable ones only.
    if (v.type == DriveType::Fixed && *removable_only) continue;
    auto info = volumes.info(v);
    if (!info) continue;  // a card reader with no card in it, say
    FreeSpace space;
    // When the space is unknown the drive is still listed, with the default values of FreeSpace.
    if (auto s = volumes.space(v.root)) space = *s;
    out.push_back(ordered_json{{"letter", v.letter},
                               {"label", info->label},
                               {"fs", info->fs},
                               {"total", space.total},
                               {"free", space.free},
                               {"removable", v.type == DriveType::Removable},
                               {"serial", info->serial},
                               {"show", read_card_show(v.root)}});
  }
  return answer_json(std::move(out));
}

Answer drive_eject(Context& ctx, Call& call) {
  auto drive = arg_string(call, "drive");
  if (!drive) return failure(drive.error());
  auto volume = check_drive(*ctx.volumes, *drive);
  if (!volume) return failure(volume.error());
  // A fixed disk is not ejected: it is flushed and the answer is false, which is not a failure, so
  // the caller can tell the two apart.
  if (volume->type != DriveType::Removable) {
    (void)ctx.volumes->flush(*volume);
    return answer_json(false);
  }
  return answer_json(ctx.volumes->eject(*volume));
}

}  // namespace

// Both are tasks because they wait on drives, and a slow one would otherwise hold up the direct
// commands.
void add_drive_commands(CommandTable& table) {
  table["drives_list"] = Command{CommandKind::Task, drives_list};
  table["drive_eject"] = Command{CommandKind::Task, drive_eject};
  // The card commands join here, so build_command_table needs a single call for all the drive
  // rows.
  add_card_commands(table);
}

}  // namespace vansig
