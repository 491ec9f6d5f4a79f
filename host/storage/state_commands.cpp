/*
 * Connects the load and save commands to the state store. Where a cloud origin is present, it is
 * shown each document that was loaded or saved, together with its data folder, and only after that
 * load or save succeeded.
 */
#include "core/cloud_origin.h"
#include "core/command_table.h"
#include "storage/state_store.h"

namespace vansig {

namespace {

Answer state_load(Context& ctx, Call&) {
  const auto dir = ctx.data_folder();
  auto ahead = ctx.state->take_loaded_ahead(dir);
  // A load made ahead is handed out once; later loads, or one for another folder, read the disk
  // here.
  auto loaded = ahead ? std::move(*ahead) : load_state(dir, *ctx.state, *ctx.clock);
  if (!loaded) return failure(loaded.error());
  if (ctx.cloud_origin && loaded->json) ctx.cloud_origin->note_document(*loaded->json, dir);
  ordered_json answer;
  // JSON null tells the caller that no project was found.
  answer["json"] = loaded->json ? ordered_json(*loaded->json) : ordered_json(nullptr);
  answer["recovered"] = loaded->recovered;
  return answer_json(std::move(answer));
}

Answer state_save(Context& ctx, Call& call) {
  auto text = arg_string(call, "json");
  if (!text) return failure(text.error());
  if (auto saved = save_state(ctx.data_folder, *ctx.state, *text); !saved) return failure(saved.error());
  if (ctx.cloud_origin) ctx.cloud_origin->note_document(*text, ctx.data_folder());
  return answer_json(nullptr);
}

}  // namespace

void add_state_commands(CommandTable& table) {
  table["state_load"] = {CommandKind::Task, state_load};
  table["state_save"] = {CommandKind::Direct, state_save};
}

}  // namespace vansig
