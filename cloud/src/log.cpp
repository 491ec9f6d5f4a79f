/*
 * Writes one JSON object per line to stderr for each event, with time, level, name and the
 * caller's fields.
 */
#include "log.hpp"

#include <cstdio>
#include <mutex>

#include "clock.hpp"

namespace cloud {

void log_event(std::string_view level, std::string_view event, nlohmann::json fields) {
  nlohmann::json line = nlohmann::json::object();
  line["at"] = iso_time(now_ms());
  line["level"] = level;
  line["event"] = event;
  if (fields.is_object())
    for (auto& [k, v] : fields.items()) line[k] = v;
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // Held over write and flush so that lines from different threads do not mix.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace cloud
