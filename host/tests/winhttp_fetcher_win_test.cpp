// The update downloads' WinHTTP client: https only, and an address that cannot be reached fails
// with words rather than an empty success.
#include <gtest/gtest.h>

#include "update/winhttp_fetcher_win.h"

namespace vansig {
namespace {

TEST(WinHttpFetcher, FetchesHttpsOnlyAndSaysWhyItCouldNot) {
  auto fetcher = make_winhttp_fetcher();
  struct Case {
    const char* url;
    const char* says;  // empty: any words
  };
  for (const Case& c : {Case{"http://127.0.0.1:9/latest.json", "https"}, Case{"not an address", ""},
                        Case{"https://127.0.0.1:9/latest.json", ""}}) {
    SCOPED_TRACE(c.url);
    bool heard = false;
    auto got = fetcher->get(
        c.url, [&](std::optional<std::uint64_t>) { return heard = true; }, [&](std::string_view) { return heard = true; });
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().empty());
    EXPECT_NE(got.error().find(c.says), std::string::npos) << got.error();
    EXPECT_FALSE(heard) << "nothing was answered, so nothing may be taken as the body";
  }
}

}  // namespace
}  // namespace vansig
