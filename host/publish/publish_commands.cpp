/*
 * Enters the publishing handlers in the command table under their command names, both as tasks.
 */
#include "core/command_table.h"
#include "publish/publish_handlers.h"

namespace vansig {

void add_publish_commands(CommandTable& table) {
  table["export_folder"] = {CommandKind::Task, export_folder};
  table["cloud_upload"] = {CommandKind::Task, cloud_upload};
}

}  // namespace vansig
