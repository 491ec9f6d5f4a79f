#include "core/command_table.h"

namespace vansig {

void add_stage_commands(CommandTable&) {}

}  // namespace vansig
