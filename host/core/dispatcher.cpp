/*
 * Runs commands by name on two pools: a single thread that each known call passes through first,
 * and a wider pool for tasks. That shared first step is what keeps a task behind the direct
 * commands called before it.
 */
#include "core/dispatcher.h"

#include <exception>
#include <future>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "core/args.h"

namespace vansig {

Dispatcher::Dispatcher(std::shared_ptr<Context> ctx, CommandTable table, unsigned pool_threads)
    : ctx_(std::move(ctx)),
      table_(std::move(table)),
      pool_(std::make_unique<asio::thread_pool>(pool_threads)),
      direct_(std::make_unique<asio::thread_pool>(1)) {}

Dispatcher::~Dispatcher() {
  direct_->join();  // first: the line may still hand tasks to the pool
  pool_->join();
}

Answer Dispatcher::run_guarded(const Command& cmd, Call& call) {
  // A handler that throws is a bug; the user still gets a sentence instead of a crash.
  try {
    return cmd.handler(*ctx_, call);
  } catch (const std::exception& e) {
    return failure(std::string("Something went wrong inside the program: ") + e.what());
  } catch (...) {
    return failure("Something went wrong inside the program.");
  }
}

void Dispatcher::dispatch(Call call, Reply reply) {
  auto it = table_.find(call.name);
  if (it == table_.end()) {
    // An unknown name is answered at once on the caller's thread, ahead of calls still in line.
    reply(failure(unknown_command(call.name)));
    return;
  }
  const Command& cmd = it->second;
  // cmd refers into table_, so the table must not change while work is queued.
  asio::post(*direct_, [this, &cmd, call = std::move(call), reply = std::move(reply)]() mutable {
    if (cmd.kind == CommandKind::Direct) {
      reply(run_guarded(cmd, call));
      return;
    }
    asio::post(*pool_, [this, &cmd, call = std::move(call), reply = std::move(reply)]() mutable {
      reply(run_guarded(cmd, call));
    });
  });
}

Answer Dispatcher::call(Call call) {
  std::promise<Answer> done;
  auto answer = done.get_future();
  dispatch(std::move(call), [&done](Answer a) { done.set_value(std::move(a)); });
  // Blocks until the reply; a handler on the direct thread that called this would wait for itself.
  return answer.get();
}

}  // namespace vansig
