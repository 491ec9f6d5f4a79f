#include "heap_trim.hpp"

#include <condition_variable>
#include <mutex>
#include <stop_token>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace cloud {

bool trim_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
  return true;
#else
  return false;
#endif
}

HeapTrimmer::HeapTrimmer(std::chrono::milliseconds every) {
#if defined(__GLIBC__)
  thread_ = std::jthread([every](std::stop_token stop) {
    // Linux keeps a nice value per thread: the trim takes only what the network threads leave.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    while (!cv.wait_for(lock, stop, every, [&stop] { return stop.stop_requested(); })) trim_heap();
  });
#else
  (void)every;
#endif
}

HeapTrimmer::~HeapTrimmer() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

}  // namespace cloud
