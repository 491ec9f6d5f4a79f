#pragma once
// What every player has as it leaves the factory. The studio's "add a screen" help shows the same
// staff code to the shop owner, and a test holds the two together.
#include <string_view>

namespace vansig::player {

// Opens the staff menu until a show brings its own pin; --staff-code or VANSIG_PLAYER_STAFF_CODE
// replaces it on a player.
inline constexpr std::string_view kFactoryStaffCode = "2580";

}  // namespace vansig::player
