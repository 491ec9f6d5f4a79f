// The parked long waits of one loop: none looks before its time or much after it, a wake-up
// reaches every wait of its screen and only those, and one that comes while a wait is looking
// is kept for it.
#include <cstdio>
#include <string>
#include <vector>

#include "expect.hpp"
#include "wait_table.hpp"

namespace {

using vansig::cloud::testing::expect;
using vansig::cloud::testing::failures;

struct TestWait : cloud::ParkedWait {
  explicit TestWait(std::string k) : name(std::move(k)) { key = name; }
  void look() override { ++looks; }
  std::string name;
  int looks = 0;
};

bool has(const std::vector<cloud::ParkedWait*>& v, const TestWait& w) {
  for (auto* p : v)
    if (p == &w) return true;
  return false;
}

}  // namespace

int main() {
  {
    // Deadlines from 1 ms to 58 s (longer than one turn of the wheel's slots is not needed, but
    // the times here cross its edge): each comes out in the first tick at or after it, never before.
    cloud::WaitTable table;
    const std::int64_t start = 1'000'000'050;
    std::vector<std::int64_t> at = {start + 1, start + 99, start + 100, start + 3000, start + 25'000, start + 58'000};
    std::vector<TestWait> waits;
    waits.reserve(at.size());
    for (std::size_t i = 0; i < at.size(); ++i) waits.emplace_back("s" + std::to_string(i));
    for (std::size_t i = 0; i < at.size(); ++i) table.park(waits[i], at[i], start);
    std::vector<std::int64_t> out(at.size(), -1);
    for (std::int64_t now = start; now <= start + 60'000; now += cloud::WaitTable::kTickMs)
      for (auto* w : table.due(now))
        for (std::size_t i = 0; i < waits.size(); ++i)
          if (w == &waits[i]) out[i] = now;
    for (std::size_t i = 0; i < at.size(); ++i) {
      expect(out[i] >= at[i], "a parked wait never looks before its time");
      expect(out[i] >= 0 && out[i] - at[i] < 2 * cloud::WaitTable::kTickMs, "a parked wait looks within a tick of its time");
    }
    expect(table.parked() == 0, "every wait left the wheel when it was due");
  }
  {
    // A loop held up for longer than the wheel turns still finds what is due, and nothing early.
    cloud::WaitTable table;
    TestWait soon("a"), late("b");
    table.park(soon, 500, 0);
    table.park(late, 250'000, 0);
    auto due = table.due(200'000);
    expect(has(due, soon) && !has(due, late), "after a long stall the due wait comes out, the later one stays");
    expect(table.due(250'000).size() == 1 && !late.parked, "the later wait comes out at its time");
  }
  {
    // Two waits of one screen (two connections) and one of another.
    cloud::WaitTable table;
    TestWait a1("screen-a"), a2("screen-a"), b("screen-b");
    for (auto* w : {&a1, &a2, &b}) {
      table.enter(*w);
      table.park(*w, 60'000, 0);
    }
    table.wake("screen-a");
    expect(a1.looks == 1 && a2.looks == 1 && b.looks == 0, "a wake-up reaches every wait of its screen and no other");
    expect(!a1.parked && !a2.parked && b.parked, "a woken wait leaves the wheel before it looks");
    expect(table.due(60'000).size() == 1, "woken waits are not looked at again by time");
    // a1 is looking now (out of the wheel): a wake-up is kept for it, not lost.
    table.wake("screen-a");
    expect(a1.woken && a1.looks == 1, "a wake-up during a look is kept for the wait");
    table.leave(a1);
    table.leave(a2);
    table.wake("screen-a");
    expect(a1.looks == 1 && a2.looks == 1, "a wait that left the table hears nothing more");
    table.enter(b);
    table.park(b, 70'000, 0);
    table.wake_all();
    expect(b.looks == 1, "waking all reaches every parked wait");
  }
  {
    cloud::WaitTable table;
    TestWait a("a"), b("b");
    table.enter(a);
    table.park(a, 5'000, 0);
    table.enter(b);
    auto all = table.take_all();
    expect(all.size() == 1 && has(all, a) && !a.entered && table.parked() == 0, "take_all empties the wheel");
  }
  if (failures) return 1;
  std::puts("wait table: all passed");
  return 0;
}
