// Scripts the host runs in the page: progress messages, drops, the leaving handshake.
#include "shell/shell_linux.h"

namespace vansig {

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

}  // namespace vansig
