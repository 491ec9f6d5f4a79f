// The Windows volume provider over answers handed in: the drive list's choices and every step of
// an ejection, including the refusals Wine never gives.
#include <gtest/gtest.h>

#include <map>

#include "core/dispatcher.h"
#include "drives/volumes_win.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

// What the fake volume device was asked, in order, and how it answers.
struct DeviceScript {
  // Counted down by lock(), so a script is used up and each case needs a fresh one.
  int refused_locks = 0;  // locks refused before one is granted
  bool dismounts = true;
  bool flushes = true;
  std::vector<std::string> calls;
};

// Writes into a script it does not own, so the record can still be read after the code under test
// has destroyed the device. The destructor's "close" shows when the handle was let go.
class ScriptedDevice final : public VolumeDevice {
 public:
  explicit ScriptedDevice(DeviceScript& s) : s_(s) {}
  ~ScriptedDevice() override { s_.calls.push_back("close"); }
  bool flush() override { return note("flush", s_.flushes); }
  // The count is compared before it is lowered: starting from 3, the calls see 3, 2 and 1 and are
  // refused, then the fourth sees 0 and is granted.
  bool lock() override { return note("lock", s_.refused_locks-- <= 0); }
  bool dismount() override { return note("dismount", s_.dismounts); }
  bool allow_removal() override { return note("allow removal", false); }  // ignored either way
  // Answers false, yet the ordered test below expects the ejection to succeed, so this result does
  // not decide the outcome either.
  bool eject_medium() override { return note("eject", false); }

 private:
  bool note(const char* what, bool answer) {
    s_.calls.push_back(what);
    return answer;
  }
  DeviceScript& s_;
};

// Stands in for the Windows calls. A test fills the fields, passes calls() to make_windows_volumes
// and then reads back what was recorded. The functions hold a pointer to this object, so it must
// outlive the volumes made from it, and later changes to its fields take effect at once.
struct FakeMachine {
  std::map<char, DriveType> types;
  std::map<char, VolumeInfo> infos;  // a letter without one: no medium
  DeviceScript device;
  bool device_opens = true;
  std::vector<std::chrono::milliseconds> waits;
  std::string system = "C:";

  WindowsDriveCalls calls() {
    WindowsDriveCalls c;
    c.logical_drives = [this] {
      std::uint32_t mask = 0;
      // Bit 0 is A, so C sets bit 2 and E sets bit 4.
      for (auto& [letter, type] : types) mask |= 1u << (letter - 'A');
      return mask;
    };
    // at() throws for a letter that is not in types, so asking about a drive outside the mask
    // fails the test.
    c.drive_type = [this](const fs::path& root) { return types.at(root.string()[0]); };
    c.volume_information = [this](const fs::path& root) -> std::optional<VolumeInfo> {
      auto it = infos.find(root.string()[0]);
      if (it == infos.end()) return std::nullopt;
      return it->second;
    };
    c.free_space = [](const fs::path&) -> std::optional<FreeSpace> { return FreeSpace{1000, 4000, 512}; };
    c.system_drive = [this] { return system; };
    // A null result plays a volume that cannot be opened. Each successful open makes a new device,
    // but all of them write to the same script.
    c.open_volume = [this](const std::string&) -> std::unique_ptr<VolumeDevice> {
      if (!device_opens) return nullptr;
      return std::make_unique<ScriptedDevice>(device);
    };
    // Records the pause without sleeping, so the retry cases take no real time.
    c.wait = [this](std::chrono::milliseconds pause) { waits.push_back(pause); };
    return c;
  }
};

}  // namespace

TEST(WindowsVolumes, ListsLettersInOrderWithoutTheSystemDrive) {
  FakeMachine m;
  // Given out of order on purpose. D, of type Other, stays in this list, although drives_list
  // leaves it out in the next test.
  m.types = {{'C', DriveType::Fixed}, {'E', DriveType::Removable}, {'D', DriveType::Other}, {'Z', DriveType::Fixed}};
  auto volumes = make_windows_volumes(m.calls());
  auto list = volumes->volumes();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].letter, "D:");
  EXPECT_EQ(list[1].letter, "E:");
  EXPECT_EQ(list[1].root, fs::path("E:\\"));
  EXPECT_EQ(list[1].type, DriveType::Removable);
  EXPECT_EQ(list[2].letter, "Z:");
  EXPECT_EQ(volumes->system_drive(), "C:");
  EXPECT_FALSE(volumes->find("F:"));  // no such letter now
  EXPECT_TRUE(volumes->find("E:"));
}

// drives_list keeps removable drives always, fixed ones unless asked not to, and never a drive
// whose volume cannot be read (a card reader with no card).
TEST(WindowsVolumes, TheDriveListTakesWhatTheSystemAnswers) {
  auto m = std::make_shared<FakeMachine>();
  m->types = {{'C', DriveType::Fixed}, {'D', DriveType::Other}, {'E', DriveType::Removable},
              {'F', DriveType::Removable}, {'G', DriveType::Fixed}};
  // C and F have no volume information. D can be read but is neither removable nor fixed, so only
  // E and G are left for drives_list.
  m->infos = {{'D', {"DVD", "CDFS", 1}}, {'E', {"SHOP CARD", "FAT32", 0x1234ABCD}}, {'G', {"Data", "NTFS", 7}}};
  TempDir data;
  auto ctx = make_context_for(data.path(), nullptr);
  // Replaces the volumes that the context was made with, so the command sees only the fake
  // machine's drives.
  ctx->volumes = make_windows_volumes(m->calls());
  Dispatcher d(ctx, build_command_table());
  auto all = d.call(json_call("drives_list"));
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->value.size(), 2u) << all->value.dump();
  EXPECT_EQ(all->value[0]["letter"], "E:");
  EXPECT_EQ(all->value[0]["label"], "SHOP CARD");
  EXPECT_EQ(all->value[0]["fs"], "FAT32");
  EXPECT_EQ(all->value[0]["serial"], 0x1234ABCDu);
  EXPECT_EQ(all->value[0]["free"], 1000u);
  EXPECT_EQ(all->value[0]["total"], 4000u);
  EXPECT_EQ(all->value[0]["removable"], true);
  EXPECT_EQ(all->value[1]["letter"], "G:");
  EXPECT_EQ(all->value[1]["removable"], false);
  auto cards = d.call(json_call("drives_list", {{"removableOnly", true}}));
  ASSERT_TRUE(cards) << cards.error();
  EXPECT_EQ(cards->value.size(), 1u);
}

TEST(WindowsVolumes, EjectionFlushesLocksDismountsAndEjectsInThatOrder) {
  FakeMachine m;
  m.types = {{'E', DriveType::Removable}};
  auto volumes = make_windows_volumes(m.calls());
  EXPECT_TRUE(volumes->eject(*volumes->find("E:")));
  // The list is read while volumes still exists, so "close" being there proves that the device is
  // released by the time eject returns. The lock must come before the dismount, so that no other
  // program is using the volume.
  EXPECT_EQ(m.device.calls, (std::vector<std::string>{"flush", "lock", "dismount", "allow removal", "eject", "close"}));
  EXPECT_TRUE(m.waits.empty());
}

TEST(WindowsVolumes, EjectionFailurePaths) {
  struct Case {
    const char* name;
    bool opens;
    int refused_locks;
    bool dismounts;
    bool ejected;
    std::size_t waits;
  } cases[] = {
      {"the volume cannot be opened", false, 0, true, false, 0},
      {"a lock refused while a window shows the card, then granted", true, 3, true, true, 3},
      {"the lock refused twelve times", true, 100, true, false, 12},
      {"the dismount refused", true, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    FakeMachine m;
    m.types = {{'E', DriveType::Removable}};
    m.device_opens = c.opens;
    m.device.refused_locks = c.refused_locks;
    m.device.dismounts = c.dismounts;
    auto volumes = make_windows_volumes(m.calls());
    EXPECT_EQ(volumes->eject(*volumes->find("E:")), c.ejected) << c.name;
    EXPECT_EQ(m.waits.size(), c.waits) << c.name;
    for (auto pause : m.waits) EXPECT_EQ(pause, kLockRetryWait) << c.name;
    // Guarded because a device that was not opened leaves the list empty, and back() must not be
    // called on an empty vector.
    if (c.opens) EXPECT_EQ(m.device.calls.back(), "close") << c.name;  // the lock goes with the handle
    // Without the lock the volume may still be in use, so the code must not go on to dismount it.
    if (std::string(c.name) == "the lock refused twelve times")
      EXPECT_EQ(std::count(m.device.calls.begin(), m.device.calls.end(), "dismount"), 0) << c.name;
  }
}

TEST(WindowsVolumes, AVolumeThatCannotBeOpenedIsNoFlushFailureButARefusedFlushIs) {
  FakeMachine m;
  m.types = {{'E', DriveType::Removable}};
  auto volumes = make_windows_volumes(m.calls());
  const Volume e = *volumes->find("E:");
  EXPECT_TRUE(volumes->flush(e));
  m.device.flushes = false;
  EXPECT_FALSE(volumes->flush(e));
  // flushes stays false here, so the success that follows can only come from the volume not
  // opening.
  m.device_opens = false;
  EXPECT_TRUE(volumes->flush(e));
}
