#pragma once
// Threads for the work that may block (database calls, file writes, fsync): a network thread
// hands such work over and serves other connections until the answer is back, so a slow disk or
// database never holds up a screen's poll.
#include <utility>  // before Asio: its awaitable needs std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace cloud {

class BlockingPool {
 public:
  // `nice` above 0 runs the threads at a lower priority than the event loops (Linux keeps a nice
  // value per thread): work in bulk then takes only what the network threads leave.
  explicit BlockingPool(std::size_t threads, int nice = 0);
  ~BlockingPool() { stop(); }

  // Runs fn on a pool thread; the calling coroutine resumes on its own executor with the result
  // (or the exception fn threw).
  template <class Fn>
  auto run(Fn fn) -> boost::asio::awaitable<std::invoke_result_t<Fn&>> {
    using Result = std::invoke_result_t<Fn&>;
    co_return co_await boost::asio::co_spawn(
        io_.get_executor(), [&fn]() -> boost::asio::awaitable<Result> { co_return fn(); },
        boost::asio::use_awaitable);
  }

  void stop();

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keep_;
  std::vector<std::thread> threads_;
};

}  // namespace cloud
