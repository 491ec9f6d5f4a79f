#pragma once
// The program put together: every module's commands in one table and the context their handlers
// see. The core below knows none of the modules; this is the one place that names them all.
#include <filesystem>
#include <memory>

#include "core/command_table.h"
#include "core/context.h"

namespace vansig {

// The full table of the program.
CommandTable build_command_table();

// The program's own context: the real environment, clock, drives and network. The data folder is
// taken from the environment once, here.
std::shared_ptr<Context> make_app_context();

// A context over a fixed data folder, for tests; other services are the real ones unless replaced.
std::shared_ptr<Context> make_context_for(const std::filesystem::path& data_dir,
                                          std::shared_ptr<const Clock> clock = nullptr);

}  // namespace vansig
