#include <gtest/gtest.h>

#include "core/args.h"
#include "core/dispatcher.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;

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

  EXPECT_EQ(*arg_bool_or(json_call("d", {{"removableOnly", nullptr}}), "removableOnly", false), false);
  EXPECT_FALSE(arg_bool_or(json_call("d", {{"removableOnly", "yes"}}), "removableOnly", false));
  EXPECT_EQ(**arg_u32_optional(json_call("c", {{"serial", 4294967295u}}), "serial"), 4294967295u);
  EXPECT_FALSE(arg_u32_optional(json_call("c", {{"serial", 4294967296ull}}), "serial"));
  EXPECT_FALSE(arg_u32_optional(json_call("c", {{"serial", -1}}), "serial"));
  EXPECT_FALSE(arg_u32_optional(json_call("c"), "serial")->has_value());
}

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
  t["boom_task"] = {CommandKind::Task, [](Context&, Call&) -> Answer { throw 42; }};
  Dispatcher d(make_context_for(dir.path()), std::move(t));
  EXPECT_FALSE(d.call(json_call("boom")));
  EXPECT_FALSE(d.call(json_call("boom_task")));
}
