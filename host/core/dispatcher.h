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

  // Direct commands answer before this returns; tasks answer later, on a pool thread.
  // The caller marshals `reply` to wherever it must run.
  void dispatch(Call call, Reply reply);

  // Dispatches and waits for the answer (tests, benchmarks, the fuzz target).
  Answer call(Call call);

  Context& context() { return *ctx_; }

 private:
  Answer run_guarded(const Command&, Call&);

  std::shared_ptr<Context> ctx_;
  CommandTable table_;
  std::unique_ptr<asio::thread_pool> pool_;
};

}  // namespace vansig
