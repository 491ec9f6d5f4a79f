// The remembered poll answers: a change that lands while the database is being read must never
// leave an old answer behind, and nothing is remembered while changes could go unheard.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "expect.hpp"
#include "poll_cache.hpp"

namespace {

using vansig::cloud::testing::expect;
using vansig::cloud::testing::failures;

cloud::Sha256Digest key(const std::string& secret) { return cloud::sha256_digest(secret); }

cloud::PollEntry entry(const std::string& id, std::int64_t seq) { return {id, seq, true, 0}; }

}  // namespace

int main() {
  {
    cloud::PollCache cache;
    cache.keep(key("h1"), entry("s1", 1), cache.epoch());
    expect(!cache.find(key("h1")), "nothing is remembered before the change feed runs");
    cache.set_trusted(true);
    cache.keep(key("h1"), entry("s1", 1), cache.epoch());
    auto got = cache.find(key("h1"));
    expect(got && got->screen_id == "s1" && got->show_seq == 1, "a kept answer is found");
    cache.set_trusted(false);
    expect(!cache.find(key("h1")), "a broken feed drops what was kept");
  }
  {
    // A poll reads the database (epoch taken first), a publish commits and forgets the screen,
    // then the poll keeps what it read: that old answer must not stay.
    cloud::PollCache cache;
    cache.set_trusted(true);
    auto before = cache.epoch();
    cache.forget("s1");
    cache.keep(key("h1"), entry("s1", 1), before);
    expect(!cache.find(key("h1")), "an answer read before a change is not kept after it");
    cache.keep(key("h1"), entry("s1", 2), cache.epoch());
    expect(cache.find(key("h1")) && cache.find(key("h1"))->show_seq == 2, "a fresh read is kept");
  }
  {
    cloud::PollCache cache;
    cache.set_trusted(true);
    cache.keep(key("h1"), entry("s1", 1), cache.epoch());
    cache.keep(key("h2"), entry("s2", 1), cache.epoch());
    cache.forget("s1");
    expect(!cache.find(key("h1")) && cache.find(key("h2")), "forgetting one screen leaves the others");
    // A screen that joined by card has a new secret: its old one is not answered any more.
    cache.keep(key("h3"), entry("s2", 2), cache.epoch());
    expect(!cache.find(key("h2")) && cache.find(key("h3")), "a screen's new secret replaces its old one");
    cache.forget("s2");
    expect(!cache.find(key("h3")), "and forgetting the screen forgets the new one");
  }
  {
    cloud::PollCache cache(2);
    cache.set_trusted(true);
    for (int i = 0; i < 5; ++i) cache.keep(key("h" + std::to_string(i)), entry("s" + std::to_string(i), 1), cache.epoch());
    expect(cache.size() <= 2, "the cache stays within its size");
    expect(cache.find(key("h4")).has_value(), "the latest answer is kept");
  }
  {
    // A change that never reached this process (a notification lost on the way) is seen at
    // the latest once the entry's life is over.
    std::int64_t now = 1000;
    cloud::PollCache cache(100, 60'000, [&] { return now; });
    cache.set_trusted(true);
    cache.keep(key("h1"), entry("s1", 1), cache.epoch());
    now += 59'999;
    expect(cache.find(key("h1")).has_value(), "an entry is kept for its life");
    now += 1;
    expect(!cache.find(key("h1")), "an entry past its life is not answered");
    cache.keep(key("h1"), entry("s1", 2), cache.epoch());
    expect(cache.find(key("h1")) && cache.find(key("h1"))->show_seq == 2, "a fresh read lives again");
  }
  if (failures == 0) std::puts("poll cache: all checks passed");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
