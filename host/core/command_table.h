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

// The program's own rows: app_info. Every other module declares and adds its own rows; the
// program puts the whole table together (app/program.h).
void add_app_commands(CommandTable&);

}  // namespace vansig
