#include "update/update_commands.h"

#include <cmath>
#include <thread>

namespace vansig {

void check_update_in_background(std::shared_ptr<UpdateFacility> facility, std::function<void(Answer)> reply) {
  if (!facility) return reply(answer_json(nullptr));
  std::thread([facility = std::move(facility), reply = std::move(reply)] {
    auto offer = facility->check();
    if (!offer) return reply(answer_json(nullptr));
    ordered_json r;
    r["version"] = offer->version_text;
    r["notes"] = offer->notes;
    reply(answer_json(std::move(r)));
  }).detach();
}

void install_update_in_background(std::shared_ptr<UpdateFacility> facility, ProgressSink progress,
                                  std::function<void(Answer)> reply,
                                  std::function<void(std::filesystem::path)> installed) {
  if (!facility) return reply(failure("there is no newer version to install"));
  std::thread([facility = std::move(facility), progress = std::move(progress), reply = std::move(reply),
               installed = std::move(installed)] {
    // One message per tenth of a percent: a page script for every network piece would be thousands.
    // Rounded down, so only the finished install counts as the last step and its 1 is always sent.
    long last = -1;
    auto program = facility->install([&](double fraction) {
      long step = static_cast<long>(std::floor(fraction * 1000));
      if (step == last || !progress) return;
      last = step;
      ordered_json m;
      m["fraction"] = fraction;
      progress(m);
    });
    if (!program) return reply(failure(program.error()));
    reply(answer_json(nullptr));
    if (installed) installed(*program);
  }).detach();
}

}  // namespace vansig
