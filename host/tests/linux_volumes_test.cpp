#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "drives/volumes_linux.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A sysfs tree with the shapes of real machines: a USB stick, an SD card, a SATA disk, a disk
// that says it is removable, a loop device.
class FakeSysfs {
 public:
  FakeSysfs() {
    fs::create_directories(root() / "bus/usb");
    fs::create_directories(root() / "bus/mmc");
    fs::create_directories(root() / "bus/scsi");
    disk("8:17", "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb1",
         "0");
    bus("devices/pci0000:00/0000:00:14.0/usb1/1-1", "usb");
    disk("179:1", "devices/platform/fe320000.mmc/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "mmcblk0p1", "0");
    bus("devices/platform/fe320000.mmc/mmc_host/mmc0/mmc0:0001", "mmc");
    disk("8:1", "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda1", "0");
    bus("devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "scsi");
    disk("8:33", "devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdc", "sdc1", "1");
    disk("7:3", "devices/virtual/block/loop3", "", "0");
    disk("254:0", "devices/pci0000:00/0000:00:04.0/virtio1/block/vda", "", "0");
  }
  fs::path root() const { return dir_.path(); }

 private:
  void disk(const std::string& majmin, const std::string& disk_dir, const std::string& part, const std::string& removable) {
    put(root() / disk_dir / "removable", removable + "\n");
    fs::path dev = root() / disk_dir;
    if (!part.empty()) {
      dev /= part;
      put(dev / "partition", "1\n");
    }
    put(dev / "uevent", "DEVNAME=" + dev.filename().string() + "\n");
    fs::create_directories(root() / "dev/block");
    fs::create_symlink(fs::relative(dev, root() / "dev/block"), root() / "dev/block" / majmin);
  }
  void bus(const std::string& dir, const std::string& name) {
    fs::create_symlink(fs::relative(root() / "bus" / name, root() / dir), root() / dir / "subsystem");
  }
  TempDir dir_;
};

TEST(LinuxVolumes, RemovableWhenTheDiskSaysSoOrHangsOffAUsbOrSdBus) {
  FakeSysfs sys;
  struct Case {
    unsigned major, minor;
    bool loop_removable;
    std::optional<DriveType> want;
  } cases[] = {
      {8, 17, false, DriveType::Removable},   // USB stick, removable flag 0
      {179, 1, false, DriveType::Removable},  // SD card on an MMC host
      {8, 1, false, DriveType::Fixed},        // SATA disk
      {8, 33, false, DriveType::Removable},   // a disk that reports removable media
      {7, 3, false, DriveType::Fixed},        // loop image on this machine
      {7, 3, true, DriveType::Removable},     // ... counted as a card when asked to
      {9, 9, false, std::nullopt},            // no such block device
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_block_device(sys.root(), c.major, c.minor, c.loop_removable), c.want)
        << c.major << ":" << c.minor;
}

TEST(LinuxVolumes, ParsesMountinfoWithOptionalFieldsAndEscapes) {
  auto m = parse_mountinfo(
      "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue\n"
      "40 27 8:17 / /media/u/MY\\134CARD ro,relatime - vfat /dev/sdb1 rw\n"
      "garbage line\n");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].id, "36");
  EXPECT_EQ(m[0].major, 98u);
  EXPECT_EQ(m[0].root, "/mnt1");
  EXPECT_EQ(m[0].mount_point, "/mnt/parent dir");
  EXPECT_EQ(m[0].fs_type, "ext3");
  EXPECT_FALSE(m[0].read_only);
  EXPECT_EQ(m[1].mount_point, "/media/u/MY\\CARD");
  EXPECT_EQ(m[1].minor, 17u);
  EXPECT_TRUE(m[1].read_only);
  EXPECT_EQ(m[1].source, "/dev/sdb1");
}

TEST(LinuxVolumes, FileSystemNamesAndSerialsAsWindowsShowsThem) {
  EXPECT_EQ(display_fs_name("vfat", "FAT32"), "FAT32");
  EXPECT_EQ(display_fs_name("vfat", "FAT16"), "FAT16");
  EXPECT_EQ(display_fs_name("vfat", ""), "FAT");
  EXPECT_EQ(display_fs_name("exfat", "1.0"), "exFAT");
  EXPECT_EQ(display_fs_name("ntfs", ""), "NTFS");
  EXPECT_EQ(display_fs_name("ext4", "1.0"), "ext4");
  EXPECT_EQ(serial_from_uuid("vfat", "1234-ABCD"), 0x1234ABCDu);
  EXPECT_EQ(serial_from_uuid("exfat", "64E3-8A1F"), 0x64E38A1Fu);
  EXPECT_EQ(serial_from_uuid("ntfs", "0123456789ABCDEF"), 0x89ABCDEFu);
  EXPECT_EQ(serial_from_uuid("ext4", "3e6be9de-8139-11d1-9106-a43f08d823a6"), 0x3e6be9deu);
  EXPECT_EQ(serial_from_uuid("ext4", ""), 0u);
}

class LetterTable : public ::testing::Test {
 protected:
  void mount_table(const std::string& lines) {
    put(dir / "mountinfo",
        "21 27 0:20 / /proc rw - proc proc rw\n"
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "28 27 254:0 /home/u/share /srv/share rw - ext4 /dev/vda rw\n" +
            lines);
  }
  std::map<std::string, std::string> letters() {
    std::map<std::string, std::string> out;
    for (auto& v : volumes->volumes()) out[v.root.string()] = v.letter;
    return out;
  }
  FakeSysfs sys;
  TempDir dir;
  std::shared_ptr<VolumeProvider> volumes =
      make_linux_volumes({.sysfs = sys.root(), .mountinfo = dir / "mountinfo", .loop_devices_removable = false});
};

TEST_F(LetterTable, SystemAndPseudoMountsAreLeftOutAndLettersStayPut) {
  mount_table(
      "50 27 8:1 / /data rw - ext4 /dev/sda1 rw\n"
      "51 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
      "52 27 8:17 / /media/u/STICK-again rw - vfat /dev/sdb1 rw\n"
      "53 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
      "54 27 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n");
  EXPECT_EQ(letters(), (std::map<std::string, std::string>{{"/data", "D:"}, {"/media/u/STICK", "E:"}}));
  auto data = volumes->find("D:");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->type, DriveType::Fixed);
  EXPECT_EQ(volumes->find("E:")->type, DriveType::Removable);
  EXPECT_FALSE(volumes->find("C:"));
  EXPECT_EQ(volumes->system_drive(), "C:");

  // An SD card comes; the stick is pulled out; a loop image is mounted read-write.
  mount_table(
      "50 27 8:1 / /data rw - ext4 /dev/sda1 rw\n"
      "60 27 179:1 / /media/u/SDCARD rw - exfat /dev/mmcblk0p1 rw\n");
  EXPECT_EQ(letters(), (std::map<std::string, std::string>{{"/data", "D:"}, {"/media/u/SDCARD", "E:"}}));
  mount_table(
      "61 27 7:3 / /mnt/image rw - vfat /dev/loop3 rw\n"
      "50 27 8:1 / /data rw - ext4 /dev/sda1 rw\n"
      "60 27 179:1 / /media/u/SDCARD rw - exfat /dev/mmcblk0p1 rw\n"
      "62 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n");
  EXPECT_EQ(letters(), (std::map<std::string, std::string>{{"/data", "D:"},
                                                            {"/media/u/SDCARD", "E:"},
                                                            {"/mnt/image", "F:"},
                                                            {"/media/u/STICK", "G:"}}));
}

TEST(LinuxVolumes, LoopCardsOutsideTheirFolderAreNotSeen) {
  FakeSysfs sys;
  TempDir dir;
  put(dir / "mountinfo",
      "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "61 27 7:3 / /tmp/cards-1/0/mnt rw - exfat /dev/loop3 rw\n"
      "62 27 7:3 / /tmp/cards-12/0/mnt rw - exfat /dev/loop3 rw\n"
      "63 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n");
  auto mounts = [&](std::optional<fs::path> under) {
    std::set<std::string> out;
    auto v = make_linux_volumes(
        {.sysfs = sys.root(), .mountinfo = dir / "mountinfo", .loop_devices_removable = true, .loop_mounts_under = under});
    for (auto& vol : v->volumes()) out.insert(vol.root.string());
    return out;
  };
  // The same device seen twice counts once, at its first mount.
  EXPECT_EQ(mounts(std::nullopt), (std::set<std::string>{"/tmp/cards-1/0/mnt", "/media/u/STICK"}));
  // "/tmp/cards-1" is not a prefix of "/tmp/cards-12"; a real stick is never filtered.
  EXPECT_EQ(mounts("/tmp/cards-12/"), (std::set<std::string>{"/tmp/cards-12/0/mnt", "/media/u/STICK"}));
  EXPECT_EQ(mounts("/tmp/cards-1"), (std::set<std::string>{"/tmp/cards-1/0/mnt", "/media/u/STICK"}));
  EXPECT_EQ(mounts("/tmp/cards"), (std::set<std::string>{"/media/u/STICK"}));
}

}  // namespace
