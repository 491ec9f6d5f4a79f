/*
 * Pins the rules for what comes in over the command channel: file names, byte positions, headers
 * and JSON arguments, and then how the Dispatcher finds and runs commands. The first tests feed
 * small tables to the parsing helpers and compare exact error texts, since those texts are the
 * answer a caller gets. The Dispatcher tests either run the real command table on a temporary data
 * folder or put in their own handlers to see failures, threads and order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/args.h"
#include "core/dispatcher.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;

// The length limit is 120 characters, with 121 the first refused. A leading dot, spaces, slashes,
// control characters and bytes outside ASCII are refused, and the error repeats the name as given.
TEST(UsableFileName, Table) {
  struct Case { std::string name; bool usable; };
  const Case cases[] = {
      {"photo.jpg", true},
      {"ABC_123.JPG", true},
      {"a-b.c_d", true},
      {std::string(120, 'a'), true},
      {std::string(121, 'a'), false},
      {"", false},
      {".hidden", false},
      {"with space.jpg", false},
      {"a/b.jpg", false},
      {"a\\b.jpg", false},
      {"caf\xC3\xA9.jpg", false},
      {"x\n.jpg", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_usable_file_name(c.name), c.usable) << c.name;
    auto r = usable_file_name(c.name);
    if (!c.usable) EXPECT_EQ(r.error(), "not a usable file name: " + c.name);
  }
}

// Covers the full unsigned 64-bit range: 18446744073709551615 passes and one more is "too large".
// A single leading plus is allowed, but a minus, spaces or trailing letters are not.
TEST(Position, Table) {
  struct Case { std::string text; std::optional<std::uint64_t> value; std::string error; };
  const Case cases[] = {
      {"0", 0, ""},
      {"+0", 0, ""},
      {"4194304", 4194304, ""},
      {"18446744073709551615", 18446744073709551615ull, ""},
      {"18446744073709551616", std::nullopt, "number too large to fit in target type"},
      {"", std::nullopt, "cannot parse integer from empty string"},
      {"+", std::nullopt, "invalid digit found in string"},
      {"-5", std::nullopt, "invalid digit found in string"},
      {" 5", std::nullopt, "invalid digit found in string"},
      {"5x", std::nullopt, "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    auto r = parse_position(c.text);
    if (c.value) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

// An empty value, a tab and outer spaces are valid and come back unchanged. A value with other
// control characters or non-ASCII bytes gets the same error as a header that is absent.
TEST(Headers, MissingOrNotVisibleAscii) {
  struct Case { std::optional<std::string> value; bool ok; };
  const Case cases[] = {
      {"photo.jpg", true}, {"a\tb", true}, {"", true}, {" padded ", true},
      {std::nullopt, false}, {"caf\xC3\xA9.jpg", false}, {"a\nb", false}, {std::string("a\x7F", 2), false},
  };
  for (const auto& c : cases) {
    Call call = raw_call("library_write", "x");
    if (c.value) call.headers["x-name"] = *c.value;
    auto r = header(call, "x-name");
    EXPECT_EQ(r.has_value(), c.ok);
    if (c.ok) EXPECT_EQ(*r, *c.value) << "header values are not trimmed";
    else EXPECT_EQ(r.error(), "missing x-name");
  }
}

TEST(Arguments, MissingAndMistypedNameTheCommandAndKey) {
  Call c = json_call("library_import", {{"path", 5}});
  auto r = arg_string(c, "path");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("library_import"), std::string::npos);
  EXPECT_NE(r.error().find("path"), std::string::npos);
  auto m = arg_string(json_call("library_import"), "path");
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find("path"), std::string::npos);

  Call raw = raw_call("x", "body");
  EXPECT_FALSE(arg_string(raw, "path")) << "a raw-body call has no argument object";
  Call j = json_call("library_write", {{"name", "a"}});
  EXPECT_EQ(take_body(j).error(), "expected raw bytes");

  // An explicit null counts as left out and gives the default, while a value of the wrong type is
  // an error.
  EXPECT_EQ(*arg_bool_or(json_call("d", {{"removableOnly", nullptr}}), "removableOnly", false), false);
  EXPECT_FALSE(arg_bool_or(json_call("d", {{"removableOnly", "yes"}}), "removableOnly", false));
  // Two layers: the outer one says whether the argument was valid, the inner one whether it was
  // there. 4294967295 is the largest value that fits; one more, or -1, is an error.
  EXPECT_EQ(**arg_u32_optional(json_call("c", {{"serial", 4294967295u}}), "serial"), 4294967295u);
  EXPECT_FALSE(arg_u32_optional(json_call("c", {{"serial", 4294967296ull}}), "serial"));
  EXPECT_FALSE(arg_u32_optional(json_call("c", {{"serial", -1}}), "serial"));
  // A missing key is no error: the outer layer succeeds and the inner one is empty.
  EXPECT_FALSE(arg_u32_optional(json_call("c"), "serial")->has_value());
}

// "App_info" differs from a real command by one capital and must not be found.
TEST(Dispatcher, UnknownNamesAreCaseSensitiveAndRunNothing) {
  TempDir dir;
  Dispatcher d(make_context_for(dir.path()), build_command_table());
  auto r = d.call(json_call("App_info"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "command App_info not found");
  auto info = d.call(json_call("app_info"));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->value["version"], VANSIG_PROJECT_VERSION);
  EXPECT_EQ(info->value["dataDir"], std::filesystem::absolute(dir.path()).lexically_normal().string());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "library"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "stage"));
}

TEST(Dispatcher, ThrowingHandlerBecomesAFailureNotACrash) {
  TempDir dir;
  CommandTable t;
  t["boom"] = {CommandKind::Direct, [](Context&, Call&) -> Answer { throw std::runtime_error("bad"); }};
  // An int is not a std::exception, so this passes only if the dispatcher catches every type.
  // Direct and task commands are both tried, in case they run on different paths.
  t["boom_task"] = {CommandKind::Task, [](Context&, Call&) -> Answer { throw 42; }};
  Dispatcher d(make_context_for(dir.path()), std::move(t));
  EXPECT_FALSE(d.call(json_call("boom")));
  EXPECT_FALSE(d.call(json_call("boom_task")));
}

// The window's thread hands calls over and goes on: no command runs on the caller's thread, direct
// commands keep their call order, and a task called after a direct command sees what it did.
TEST(Dispatcher, RunsNothingOnTheCallersThreadAndKeepsCallOrder) {
  TempDir dir;
  std::mutex m;
  std::vector<std::string> seen;
  std::set<std::thread::id> threads;
  // The lock is needed because a task may run at the same time as a later direct command.
  auto note = [&](const std::string& what) {
    std::lock_guard lock(m);
    seen.push_back(what);
    threads.insert(std::this_thread::get_id());
  };
  CommandTable t;
  t["slow_direct"] = {CommandKind::Direct, [&](Context&, Call& c) -> Answer {
                        // The pause gives later calls time to overtake, so a dispatcher that does
                        // not keep the order is likely to be caught.
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        note(c.args->at("n").dump());
                        return answer_json(nullptr);
                      }};
  t["direct"] = {CommandKind::Direct, [&](Context&, Call& c) -> Answer {
                   note(c.args->at("n").dump());
                   return answer_json(nullptr);
                 }};
  t["task"] = {CommandKind::Task, [&](Context&, Call& c) -> Answer {
                 note("task after " + c.args->at("n").dump());
                 return answer_json(nullptr);
               }};
  Dispatcher d(make_context_for(dir.path()), std::move(t));

  std::promise<void> all_done;
  // One for each dispatch below; the reply that brings it to 0 releases the wait. A changed number
  // of calls has to be matched here, or the test hangs or sets the promise twice.
  std::atomic<int> left = 5;
  auto reply = [&](Answer) {
    if (--left == 0) all_done.set_value();
  };
  d.dispatch(json_call("slow_direct", {{"n", 1}}), reply);
  d.dispatch(json_call("task", {{"n", 1}}), reply);
  d.dispatch(json_call("direct", {{"n", 2}}), reply);
  d.dispatch(json_call("slow_direct", {{"n", 3}}), reply);
  d.dispatch(json_call("direct", {{"n", 4}}), reply);
  {
    // Commands may still be running at this point, so the set is read under the lock.
    std::lock_guard lock(m);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id())) << "a command ran on the caller's thread";
  }
  // Each handler writes its note before its reply goes out, so after this wait the lists no longer
  // change and are read without the lock.
  all_done.get_future().wait();
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  std::vector<std::string> direct;
  for (const auto& s : seen)
    if (!s.starts_with("task")) direct.push_back(s);
  EXPECT_EQ(direct, (std::vector<std::string>{"1", "2", "3", "4"}));
  auto task_at = std::find(seen.begin(), seen.end(), "task after 1");
  ASSERT_NE(task_at, seen.end());
  // The direct notes are already known to run 1, 2, 3, 4, so whatever stands ahead of the task
  // includes 1. Its place among the later ones is left open.
  EXPECT_GT(task_at - seen.begin(), 0) << "the task started before the direct command called ahead of it ended";
}
