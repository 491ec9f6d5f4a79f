#include "core/command_table.h"
#include "storage/stream_table.h"

namespace vansig {

std::shared_ptr<StreamTable> make_stream_table() { return std::make_shared<StreamTable>(); }

void add_library_commands(CommandTable&) {}

}  // namespace vansig
