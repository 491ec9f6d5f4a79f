#include "core/command_table.h"
#include "publish/http_client.h"

namespace vansig {

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<HttpClient>(); }

void add_publish_commands(CommandTable&) {}

}  // namespace vansig
