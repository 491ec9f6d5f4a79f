#include "core/command_table.h"
#include "drives/volumes.h"

namespace vansig {

std::shared_ptr<VolumeProvider> make_platform_volumes() { return std::make_shared<VolumeProvider>(); }

void add_drive_commands(CommandTable&) {}

}  // namespace vansig
