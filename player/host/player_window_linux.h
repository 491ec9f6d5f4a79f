#pragma once
// The player's window: full screen (or a window), the playing page, the schemes it reaches.
#include "player/host/player.h"

namespace vansig::player {

inline constexpr const char* kPlayerIdentifier = "com.vantorsignage.player";
inline constexpr const char* kPlayerName = "Vantor Redavez Player";

// Runs until the window closes; the exit status.
int run_player_window(PlayerOptions options, bool windowed);

}  // namespace vansig::player
