#pragma once
// Pictures of exactly what the player's web view shows: the frame the view itself last drew (its
// page's own snapshot while the view is not on screen), never a capture of the desktop, scaled
// down and encoded as a JPEG the service takes.
#include <webkit2/webkit2.h>

#include "player/host/player.h"

namespace vansig::player {

// A taker for `view`, made on the window's thread. Each call asks the window's thread for one
// snapshot (which it only copies or starts, and hands over) and scales and encodes it on a thread
// of the lowest priority while the caller waits, so a fade on screen never waits for the encoder.
PictureTaker view_picture_taker(WebKitWebView* view);

}  // namespace vansig::player
