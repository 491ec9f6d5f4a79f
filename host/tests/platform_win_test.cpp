// The Windows platform files against the real system calls (under Wine in the project's tests).
#include <gtest/gtest.h>

#include <cstdlib>

#include <windows.h>
#include <shlobj.h>

#include "core/data_folder.h"
#include "drives/volumes.h"
#include "common/file.h"
#include "common/sha256.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

fs::path roaming_folder() {
  wchar_t* roaming = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
  fs::path p = roaming ? fs::path(roaming) : fs::path();
  CoTaskMemFree(roaming);
  return p;
}

// Sets VANSIG_STUDIO_DATA (wide) for the test; takes it away afterwards.
struct DataSetting {
  explicit DataSetting(const wchar_t* value) { _wputenv_s(L"VANSIG_STUDIO_DATA", value); }
  ~DataSetting() { _wputenv_s(L"VANSIG_STUDIO_DATA", L""); }
};

}  // namespace

TEST(WindowsDataFolder, WithoutTheSettingItIsTheRoamingApplicationDataFolder) {
  ASSERT_FALSE(data_folder_overridden());
  const fs::path expected = roaming_folder() / "com.vantorsignage.studio";
  EXPECT_EQ(configured_data_folder(), expected);
  auto ctx = make_app_context();
  EXPECT_EQ(ctx->data_folder(), expected);
  EXPECT_TRUE(fs::is_directory(expected / "library"));
  EXPECT_TRUE(fs::is_directory(expected / "stage"));
}

// A folder named in letters the system's code page lacks is still the folder the user named.
TEST(WindowsDataFolder, ASettingInAnyAlphabetNamesThatVeryFolder) {
  TempDir dir;
  const std::wstring name = L"\u5E97\u8217 \u0434\u0430\u043D\u043D\u044B\u0435 caf\u00E9";
  DataSetting setting((dir.path().wstring() + L"\\" + name).c_str());
  EXPECT_TRUE(data_folder_overridden());
  auto ctx = make_app_context();
  EXPECT_EQ(ctx->data_folder().filename().wstring(), name);
  EXPECT_TRUE(fs::is_directory(dir.path() / name / L"library"));
}

// A reader holding the state file open must not stop a save from replacing it, as on Linux.
TEST(WindowsFiles, AReplacingRenameGoesThroughWhileAReaderHoldsTheFile) {
  if (under_wine()) GTEST_SKIP() << "Wine refuses to replace a file that is held open, even when shared for deletion";
  TempDir dir;
  put(dir / "studio.json", "[1]");
  put(dir / "studio.json.tmp", "[2]");
  auto reader = File::open(dir / "studio.json", File::Mode::Read);
  ASSERT_TRUE(reader);
  auto replaced = replace_file(dir / "studio.json.tmp", dir / "studio.json");
  EXPECT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(get(dir / "studio.json"), "[2]");
  EXPECT_FALSE(fs::exists(dir / "studio.json.tmp"));
  char held[8] = {};
  auto n = reader->read(held, sizeof held);  // the reader still sees the file it opened
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(held, *n), "[1]");
}

// Reads at a place (the hash that follows a write) never move where the next plain write goes.
TEST(WindowsFiles, ReadsAtAPlaceLeaveTheWritePositionAlone) {
  TempDir dir;
  auto file = File::open(dir / "f.part", File::Mode::CreateNewRw);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write_all("hello "));
  char buf[4];
  ASSERT_TRUE(file->read_at(1, buf, 3));
  ASSERT_TRUE(file->write_all("world"));
  ASSERT_TRUE(file->write_at(20, "!"));  // a gap reads as zeros
  ASSERT_TRUE(file->close());
  EXPECT_EQ(get(dir / "f.part"), std::string("hello world") + std::string(9, '\0') + "!");
  auto again = File::open(dir / "f.part", File::Mode::CreateNewRw);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().number, EEXIST);
  auto log = File::open(dir / "log.txt", File::Mode::Append);
  ASSERT_TRUE(log && log->write_all("one "));
  auto log2 = File::open(dir / "log.txt", File::Mode::Append);
  ASSERT_TRUE(log2 && log2->write_all("two "));
  ASSERT_TRUE(log->write_all("three"));
  log->close();
  log2->close();
  EXPECT_EQ(get(dir / "log.txt"), "one two three");
}

TEST(WindowsSha256, BCryptDigestsPieceByPiece) {
  Sha256 whole;
  whole.add("abc");
  EXPECT_EQ(whole.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string text(100'000, 'x');
  Sha256 once, pieces;
  once.add(text);
  for (std::size_t i = 0; i < text.size(); i += 777) pieces.add(std::string_view(text).substr(i, 777));
  EXPECT_EQ(once.hex(), pieces.hex());
}

TEST(WindowsVolumes, TheSystemAnswersForItsOwnDrives) {
  auto volumes = make_platform_volumes();
  const std::string system = volumes->system_drive();
  ASSERT_EQ(system.size(), 2u);
  EXPECT_EQ(system[1], ':');
  for (const Volume& v : volumes->volumes()) {
    EXPECT_NE(v.letter, system);
    EXPECT_EQ(v.root, fs::path(v.letter + "\\"));
  }
  TempDir dir;
  auto space = volumes->space(dir.path());
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->free, space->total);
  EXPECT_GT(space->cluster, 0u);
}
