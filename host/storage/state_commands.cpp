#include "core/command_table.h"
#include "storage/state_store.h"

namespace vansig {

std::shared_ptr<StateStore> make_state_store() { return std::make_shared<StateStore>(); }

void add_state_commands(CommandTable&) {}

}  // namespace vansig
