#pragma once
// The validation of a drive argument that the drive commands and the card writer share.
#include <string_view>

#include "core/args.h"
#include "drives/volumes.h"

namespace vansig {

// The volume under a drive text such as "e:", or the sentence for the user.
Result<Volume> check_drive(VolumeProvider&, std::string_view drive);

}  // namespace vansig
