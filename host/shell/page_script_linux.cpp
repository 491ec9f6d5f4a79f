// Scripts the host runs in the page: progress messages, drops, the leaving handshake.
#include "shell/shell_linux.h"

namespace vansig {

// Runs a script in the page without waiting for it. done, when given, is called once WebKit
// reports the outcome, even if the script failed. It travels as a heap copy that the callback
// deletes after the call; an empty done travels as null.
void post_script_to_page(WebKitWebView* view, const std::string& script, std::function<void()> done) {
  auto* callback = done ? new std::function<void()>(std::move(done)) : nullptr;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) g_object_unref(value);
        if (auto* f = static_cast<std::function<void()>*>(data)) {
          (*f)();
          delete f;
        }
      },
      callback);
}

void set_up_view(Shell& shell, const char* console_variable) {
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_developer_extras(settings, shell.automation);
  // The variable only has to exist; even an empty value turns the console output on.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv(console_variable) != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

  if (shell.media) {
    // The page learns where the media player can fetch files on disk before any script runs.
    std::string script = "window.__vansigAssetBase=" + json(shell.media->base()).dump() + ";";
    // Dumping the address through JSON made it a quoted and escaped string literal, so it cannot
    // break the script.
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // The manager holds its own reference, so ours can be dropped next.
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(shell.view), user);
    webkit_user_script_unref(user);
  }
}

}  // namespace vansig
