#pragma once
// The publishing commands' handlers.
#include "core/command_table.h"

namespace vansig {

Answer export_folder(Context&, Call&);
Answer cloud_upload(Context&, Call&);

}  // namespace vansig
