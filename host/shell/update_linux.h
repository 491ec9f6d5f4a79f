#pragma once
// The update facility as this program sets it up, and the restart into a new version.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "update/update_facility.h"

namespace vansig {

// The maker's feed, or the source named in the user's update-source.json settings file.
std::shared_ptr<UpdateFacility> make_update_facility();

// After the main loop has ended: lets go of the single-instance name so the new program can take
// it, then starts `program` with `args` in a session of its own.
void restart_program(GApplication* app, const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace vansig
