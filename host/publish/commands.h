#pragma once
// The publish module's commands: folder export and upload.
#include "core/command_table.h"

namespace vansig {

void add_publish_commands(CommandTable&);

}  // namespace vansig
