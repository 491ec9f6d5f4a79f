/*
 * Builds the two things the program runs on: a table of commands filled module by module, and a
 * context holding the services their handlers use. Both public context makers go through make_with
 * and differ only in where the data folder comes from and which clock is used.
 */
#include "app/program.h"

#include "core/cloud_origin.h"
#include "core/data_folder.h"
#include "drives/commands.h"
#include "drives/volumes.h"
#include "publish/commands.h"
#include "publish/http_client.h"
#include "stage/commands.h"
#include "storage/commands.h"
#include "storage/state_store.h"
#include "storage/stream_table.h"

namespace vansig {

namespace {
std::shared_ptr<Context> make_with(std::function<std::filesystem::path()> folder,
                                   std::shared_ptr<const Clock> clock) {
  auto ctx = std::make_shared<Context>();
  ctx->data_folder = std::move(folder);
  // A null clock means real time, which is what make_app_context asks for by passing nullptr.
  ctx->clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
  ctx->state = make_state_store();
  ctx->streams = make_stream_table();
  ctx->volumes = make_platform_volumes();
  ctx->http = make_http_client();
  ctx->cloud_origin = std::make_shared<CloudOrigin>();
  return ctx;
}
}  // namespace

CommandTable build_command_table() {
  CommandTable table;
  add_app_commands(table);
  add_state_commands(table);
  add_library_commands(table);
  add_stage_commands(table);
  add_drive_commands(table);
  add_publish_commands(table);
  return table;
}

std::shared_ptr<Context> make_app_context() {
  // The init-capture reads the configured folder once, when the lambda is made;
  // prepare_data_folder runs on each call of the lambda.
  return make_with([dir = configured_data_folder()] { return prepare_data_folder(dir); }, nullptr);
}

std::shared_ptr<Context> make_context_for(const std::filesystem::path& data_dir,
                                          std::shared_ptr<const Clock> clock) {
  return make_with([data_dir] { return prepare_data_folder(data_dir); }, std::move(clock));
}

}  // namespace vansig
