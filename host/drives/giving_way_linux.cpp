#include "drives/giving_way.h"

#include <exception>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace vansig {

namespace {
// Nice 10: the copy still has a core of its own when the window rests, and yields when it does not.
constexpr int kGivingWayNice = 10;
}  // namespace

void run_giving_way(const std::function<void()>& work) {
  std::exception_ptr thrown;
  // A thread of its own, because an unprivileged thread cannot take its priority back afterwards.
  std::thread worker([&] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kGivingWayNice);  // best effort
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
