#pragma once
// One JSON object per line on standard error. Callers pass only fields that are safe to keep:
// never a key, a screen secret, a join token or an Authorization header.
#include <nlohmann/json.hpp>
#include <string_view>

namespace cloud {

void log_event(std::string_view level, std::string_view event, nlohmann::json fields = {});

}  // namespace cloud
