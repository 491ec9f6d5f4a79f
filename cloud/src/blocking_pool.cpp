#include "blocking_pool.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace cloud {

BlockingPool::BlockingPool(std::size_t threads, int nice) : keep_(boost::asio::make_work_guard(io_)) {
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this, nice] {
      // Lowering one's own priority needs no privilege; if it fails the work only runs as before.
      if (nice > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
      io_.run();
    });
}

void BlockingPool::stop() {
  keep_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace cloud
