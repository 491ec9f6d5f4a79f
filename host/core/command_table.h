#pragma once
#include <functional>
#include <string>
#include <unordered_map>

#include "core/call.h"
#include "core/context.h"

namespace vansig {

// Direct commands run to the end on the delivering thread, one at a time, in call order.
// Task commands run on the blocking-work pool and answer when they end.
enum class CommandKind { Direct, Task };

using Handler = std::function<Answer(Context&, Call&)>;

struct Command {
  CommandKind kind;
  Handler handler;
};

using CommandTable = std::unordered_map<std::string, Command>;

// Every module adds its own rows.
void add_app_commands(CommandTable&);      // core/app_commands.cpp
void add_state_commands(CommandTable&);    // storage/state_commands.cpp
void add_library_commands(CommandTable&);  // storage/library_commands.cpp
void add_stage_commands(CommandTable&);    // stage/stage_commands.cpp
void add_drive_commands(CommandTable&);    // drives/drive_commands.cpp
void add_publish_commands(CommandTable&);  // publish/publish_commands.cpp

// The full table of the program.
CommandTable build_command_table();

}  // namespace vansig
