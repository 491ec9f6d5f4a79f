#pragma once
// The drives module's commands: the drive list, ejection, the card writer and the connect card.
#include "core/command_table.h"

namespace vansig {

void add_drive_commands(CommandTable&);

}  // namespace vansig
