#pragma once
// Threads for the work that may block (database calls, file writes, fsync): a network thread
// hands such work over and serves other connections until the answer is back, so a slow disk or
// database never holds up a screen's poll.
#include <utility>  // before Asio: its awaitable needs std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>

namespace cloud {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t threads) : pool_(threads) {}
  ~BlockingPool() { stop(); }

  // Runs fn on a pool thread; the calling coroutine resumes on its own executor with the result
  // (or the exception fn threw).
  template <class Fn>
  auto run(Fn fn) -> boost::asio::awaitable<std::invoke_result_t<Fn&>> {
    using Result = std::invoke_result_t<Fn&>;
    co_return co_await boost::asio::co_spawn(
        pool_.get_executor(), [&fn]() -> boost::asio::awaitable<Result> { co_return fn(); },
        boost::asio::use_awaitable);
  }

  void stop() {
    pool_.stop();
    pool_.join();
  }

 private:
  boost::asio::thread_pool pool_;
};

}  // namespace cloud
