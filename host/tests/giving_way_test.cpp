#include <gtest/gtest.h>

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "drives/giving_way.h"

using namespace vansig;

namespace {
// How far the calling thread stands back: larger is a lower priority.
int own_nice() {
#ifdef _WIN32
  return -GetThreadPriority(GetCurrentThread());
#else
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
#endif
}
}  // namespace

// The card copy runs below the window's priority, and the thread that asked for it keeps its own.
TEST(GivingWay, WorkRunsAtALowerPriorityAndTheCallerKeepsItsOwn) {
  const int before = own_nice();
  int during = before;
  bool ran = false;
  run_giving_way([&] {
    during = own_nice();
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_GT(during, before);
  EXPECT_EQ(own_nice(), before);
}

TEST(GivingWay, AFailureInsideIsThrownToTheCaller) {
  EXPECT_THROW(run_giving_way([] { throw std::runtime_error("the card went away"); }), std::runtime_error);
}
