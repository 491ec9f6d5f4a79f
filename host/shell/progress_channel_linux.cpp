/*
 * Carries each progress message from the posting thread to the main loop and runs it there as a
 * script in the page. Scripts still on their way are counted, and the call's answer is held until
 * that count is back to zero.
 */
#include "shell/progress_channel_linux.h"

#include "shell/shell_linux.h"

namespace vansig {

void ProgressChannel::post(const ordered_json& message) {
  std::string script = "window.__vansigProgress&&window.__vansigProgress(\"" + id_ + "\"," +
                       message.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + ")";
  struct Job {
    std::shared_ptr<ProgressChannel> self;
    std::string script;
  };
  // Invocations from one thread run in the order made, so messages keep their order.
  g_main_context_invoke(nullptr, [](gpointer p) -> gboolean {
    // Owning the job here frees it on return; its `self` keeps the channel alive until then.
    std::unique_ptr<Job> job(static_cast<Job*>(p));
    job->self->deliver(std::move(job->script));
    return G_SOURCE_REMOVE;
  }, new Job{shared_from_this(), std::move(script)});
}

void ProgressChannel::deliver(std::string script) {
  ++in_flight_;
  post_script_to_page(view_, script, [self = shared_from_this()] {
    // The exchange empties answer_ before running it, so one answer cannot run twice.
    if (--self->in_flight_ == 0 && self->answer_) std::exchange(self->answer_, nullptr)();
  });
}

void ProgressChannel::after_delivered(std::function<void()> answer) {
  if (in_flight_ == 0) answer();
  else answer_ = std::move(answer);
}

}  // namespace vansig
