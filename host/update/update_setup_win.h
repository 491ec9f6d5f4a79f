#pragma once
#include <memory>

#include "update/update_facility.h"

namespace vansig {

// The update facility as the Windows program sets it up: the maker's feed, or the source named in
// update-source.json in the user's roaming folder for this program; downloads over WinHTTP.
std::shared_ptr<UpdateFacility> make_update_facility();

}  // namespace vansig
