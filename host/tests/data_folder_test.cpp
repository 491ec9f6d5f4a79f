#include <gtest/gtest.h>

#include <cstdlib>

#include "core/data_folder.h"
#include "core/dispatcher.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

void unset_variable(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // an empty value takes the variable away on Windows
#else
  unsetenv(name);
#endif
}

// Runs in `dir` with VANSIG_STUDIO_DATA set; both are put back afterwards.
struct InFolderWithData {
  fs::path before = fs::current_path();
  std::string old_value;
  bool had_value;
  InFolderWithData(const fs::path& dir, const char* data) {
    const char* old = std::getenv("VANSIG_STUDIO_DATA");
    had_value = old != nullptr;
    if (old) old_value = old;
    fs::current_path(dir);
    set_variable("VANSIG_STUDIO_DATA", data);
  }
  ~InFolderWithData() {
    fs::current_path(before);
    if (had_value) set_variable("VANSIG_STUDIO_DATA", old_value.c_str());
    else unset_variable("VANSIG_STUDIO_DATA");
  }
};

}  // namespace

// A relative data folder is taken against the folder the program started in, once: library files
// then compare equal with the library folder, and a later change of the current folder moves nothing.
TEST(DataFolder, ARelativeSettingIsMadeAbsoluteOnceAtStart) {
  TempDir dir;
  InFolderWithData env(dir.path(), "studio-data");
  auto ctx = make_app_context();
  const fs::path expected = dir / "studio-data";
  EXPECT_EQ(ctx->data_folder(), expected);
  EXPECT_TRUE(fs::is_directory(expected / "library"));

  fs::create_directory(dir / "elsewhere");
  fs::current_path(dir / "elsewhere");
  EXPECT_EQ(ctx->data_folder(), expected);

  put(dir / "photo.jpg", "a picture");
  Dispatcher d(ctx, build_command_table());
  auto record = d.call(json_call("library_import", {{"path", (dir / "photo.jpg").string()}}));
  ASSERT_TRUE(record) << record.error();
  auto stage = d.call(json_call("stage_begin"));
  ASSERT_TRUE(stage) << stage.error();
  auto staged = d.call(json_call("stage_media", {{"stage", stage->value}, {"name", "001.jpg"},
                                                 {"file", record->value["file"]}}));
  EXPECT_TRUE(staged) << staged.error();
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "studio-data"));
}
