#pragma once
// The update facility's two shell commands (shell_check_update, shell_install_update) as every shell
// answers them: the network and the disk on a thread of their own, the answers in the bridge's shapes.
#include <filesystem>
#include <functional>
#include <memory>

#include "core/call.h"
#include "update/update_facility.h"

namespace vansig {

// Null when there is no facility (VANSIG_STUDIO_DATA is set), nothing newer, or the check failed;
// else {version, notes}.
void check_update_in_background(std::shared_ptr<UpdateFacility> facility, std::function<void(Answer)> reply);

// Installs what the last check offered, sending {fraction} on `progress` at most once per tenth of
// a percent (the finished download's 1 always). Answers null once installed and then hands
// `installed` what to start once the window is gone: the new program on Linux, the verified
// installer on Windows. A failure answers its sentence and hands nothing on.
void install_update_in_background(std::shared_ptr<UpdateFacility> facility, ProgressSink progress,
                                  std::function<void(Answer)> reply,
                                  std::function<void(std::filesystem::path)> installed);

}  // namespace vansig
