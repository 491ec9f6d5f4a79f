#pragma once
// The storage module's commands: the state file, the library and its streams.
#include "core/command_table.h"

namespace vansig {

void add_state_commands(CommandTable&);    // state_load, state_save
void add_library_commands(CommandTable&);  // library_*, file_read and the stream commands

}  // namespace vansig
