#pragma once
// The staging area's commands: stage_begin, stage_bytes, stage_text, stage_media, stage_abandon, stage_remove.
#include "core/command_table.h"

namespace vansig {

void add_stage_commands(CommandTable&);

}  // namespace vansig
