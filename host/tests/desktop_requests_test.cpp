/*
 * Tests how desktop calls are checked and translated, using plain values so that no window or
 * dialog opens. It covers the three steps separately: accepting an address, reading a dialog's
 * arguments, and shaping the chosen paths into an answer.
 */
#include <gtest/gtest.h>

#include "app/desktop_requests.h"

using namespace vansig;

namespace {

// Fills in only the name and arguments, which is all these tests give a call.
Call call_with(const char* name, json args) {
  Call call;
  call.name = name;
  call.args = std::move(args);
  return call;
}

}  // namespace

// Only web and mail addresses leave the program: anything else could start a local program.
TEST(DesktopRequests, OnlyWebAndMailAddressesMayBeOpened) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://www.vantorsignage.com/help", true},
      {"HTTP://example.com/", true},
      {"mailto:help@vantorsignage.com", true},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},  // a drive letter is no scheme
      {"javascript:alert(1)", false},
      {"ms-settings:display", false},
      {"www.example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto url = openable_address(call_with("shell_open_url", {{"url", c.url}}));
    EXPECT_EQ(url.has_value(), c.opens) << c.url;
    // A refusal may instead say that the argument is missing; any other refusal must carry this
    // exact text.
    if (c.opens) EXPECT_EQ(*url, c.url);
    else if (url.error().find("missing") == std::string::npos)
      EXPECT_EQ(url.error(), "Only web and mail addresses can be opened.") << c.url;
  }
  // Leaving the argument out must fail just as an unsuitable address does.
  EXPECT_FALSE(openable_address(call_with("shell_open_url", json::object())).has_value());
}

// Of the four filters two remain: the one without a name and the bare string are dropped whole.
// Within "Pictures" only the bad extensions go, so "jpg", "png", 7 and "" become "jpg" and "png".
TEST(DesktopRequests, ReadsTheDialogsArgumentsAndSkipsMalformedFilters) {
  auto request = read_dialog_request(call_with("shell_open_files", {
      {"title", "Add pictures"},
      {"multiple", true},
      {"filters", json::array({
          {{"name", "Pictures"}, {"extensions", {"jpg", "png", 7, ""}}},
          {{"extensions", {"mp4"}}},  // no name
          "not a filter",
          {{"name", "Any file"}, {"extensions", {"*"}}},
      })},
  }), false);
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_EQ(request->title, "Add pictures");
  EXPECT_TRUE(request->multiple);
  // Stops the test on a wrong count, since the lines below index both filters.
  ASSERT_EQ(request->filters.size(), 2u);
  EXPECT_EQ(request->filters[0].name, "Pictures");
  EXPECT_EQ(request->filters[0].extensions, (std::vector<std::string>{"jpg", "png"}));
  EXPECT_EQ(request->filters[1].extensions, (std::vector<std::string>{"*"}));

  // The title is required, and a `multiple` of the wrong type is an error; only filters are
  // skipped quietly.
  EXPECT_FALSE(read_dialog_request(call_with("shell_open_files", {{"multiple", true}}), false).has_value());
  auto wrong = read_dialog_request(call_with("shell_open_files", {{"title", "t"}, {"multiple", "yes"}}), false);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_NE(wrong.error().find("expected a boolean"), std::string::npos) << wrong.error();
}

// The second argument asks for a folder answer. Two chosen paths then give just the first, and
// none gives null; for files the same inputs give the whole list and an empty list, so a caller
// asking for files gets an array either way.
TEST(DesktopRequests, AFolderIsOnePathOrNullAndFilesAreAList) {
  const std::vector<std::string> chosen{"C:\\Shows\\Café", "C:\\Other"};
  EXPECT_EQ(dialog_answer(chosen, true)->value, "C:\\Shows\\Café");
  EXPECT_TRUE(dialog_answer({}, true)->value.is_null());
  EXPECT_EQ(dialog_answer(chosen, false)->value, ordered_json::array({"C:\\Shows\\Café", "C:\\Other"}));
  EXPECT_EQ(dialog_answer({}, false)->value, ordered_json::array());
}
