/*
 * Registers the one direct command that reports the program's version and its data folder, asked
 * from the context on each call and answered as absolute, normalised text.
 */
#include <filesystem>

#include "core/command_table.h"
#include "core/utf8.h"
#include "core/version.h"

namespace vansig {

void add_app_commands(CommandTable& t) {
  t["app_info"] = {CommandKind::Direct, [](Context& ctx, Call&) -> Answer {
                     ordered_json r;
                     r["version"] = std::string(program_version());
                     r["dataDir"] = path_text(std::filesystem::absolute(ctx.data_folder()).lexically_normal());
                     return answer_json(std::move(r));
                   }};
}

}  // namespace vansig
