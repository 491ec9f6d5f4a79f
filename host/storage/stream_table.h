#pragma once
#include <memory>
#include <mutex>

namespace vansig {

// Open file streams, under one lock.
class StreamTable {
 public:
  std::mutex lock;
};

std::shared_ptr<StreamTable> make_stream_table();

}  // namespace vansig
