#pragma once
// The player on a box of its own: started as a service of the screen user's session, keeping the
// screen awake while it plays, and the one command that sets a fresh box up.
#include <gtk/gtk.h>

namespace vansig::player {

// What the player ends with when the staff menu closes it: its service does not start it again.
inline constexpr int kClosedByStaffStatus = 10;

// For the session's autostart entry: hands the desktop's display to the user's service manager and
// starts the player's service there, which starts it again whenever it ends. False when there is
// no service manager to ask (the player then runs in the session itself).
bool start_session_service();

// No screen saver, blanking or display power saving while the player's window is up.
void keep_screen_awake(GtkApplication* app, GtkWindow* window);

// --setup-box: the installed helper that turns on autologin and the player's service. Returns only
// when the helper cannot be started (with the exit status to end with).
int run_setup_box(int argc, char** argv, int first);

}  // namespace vansig::player
