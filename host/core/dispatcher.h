#pragma once
// The one entry point for every call from the studio.
#include <functional>
#include <memory>

#include "core/call.h"
#include "core/command_table.h"
#include "core/context.h"

namespace asio { class thread_pool; }

namespace vansig {

class Dispatcher {
 public:
  using Reply = std::function<void(Answer)>;

  Dispatcher(std::shared_ptr<Context> ctx, CommandTable table, unsigned pool_threads = 4);
  ~Dispatcher();  // waits for running tasks
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Never runs a command on the caller's thread (the window's thread must not wait for a disk).
  // Direct commands run one at a time, in call order, on the dispatcher's own thread; a task
  // starts on the pool once every direct command called before it has ended. `reply` runs on the
  // thread that ran the command; the caller marshals it to wherever it must run.
  void dispatch(Call call, Reply reply);

  // Dispatches and waits for the answer (tests, benchmarks, the fuzz target).
  Answer call(Call call);

  Context& context() { return *ctx_; }

 private:
  Answer run_guarded(const Command&, Call&);

  std::shared_ptr<Context> ctx_;
  CommandTable table_;
  std::unique_ptr<asio::thread_pool> pool_;
  std::unique_ptr<asio::thread_pool> direct_;  // one thread: the direct commands' line
};

}  // namespace vansig
