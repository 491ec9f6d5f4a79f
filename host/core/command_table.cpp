/*
 * Builds one table of commands by letting each module add its own rows in turn.
 */
#include "core/command_table.h"

namespace vansig {

CommandTable build_command_table() {
  CommandTable table;
  add_app_commands(table);
  add_state_commands(table);
  add_library_commands(table);
  add_stage_commands(table);
  add_drive_commands(table);
  add_publish_commands(table);
  return table;
}

}  // namespace vansig
