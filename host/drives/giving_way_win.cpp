#include "drives/giving_way.h"

#include <exception>
#include <thread>

#include <windows.h>

namespace vansig {

void run_giving_way(const std::function<void()>& work) {
  std::exception_ptr thrown;
  // A thread of its own, so that the calling thread keeps its priority whatever happens.
  std::thread worker([&] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);  // best effort
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace vansig
