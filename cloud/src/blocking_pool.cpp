#include "blocking_pool.hpp"

namespace cloud {

BlockingPool::BlockingPool(std::size_t threads) : keep_(boost::asio::make_work_guard(io_)) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

void BlockingPool::stop() {
  keep_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace cloud
