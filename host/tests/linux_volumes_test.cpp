/*
 * Checks how Linux mounts and block devices become lettered drives. The input is text: put writes
 * a mountinfo file in a temporary folder, read_mount_table or a provider from make_linux_volumes
 * parses it, and fake_block_device answers for the device numbers in it, so real disks play no
 * part. The exception is the udev test, which looks up devices of the running machine. LetterTable
 * keeps one provider while a test rewrites the mount file, because letters depend on what that
 * provider handed out before.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <map>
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

// Block devices with the shapes of real machines: a USB stick, an SD card, a SATA disk, a disk
// that says it is removable, a loop device and the system's own disk.
std::optional<BlockDevice> fake_block_device(unsigned major, unsigned minor) {
  // Keyed by major and minor number, the pair in the third field of a mountinfo line, so 8:17
  // there leads to the USB stick here.
  static const std::map<std::pair<unsigned, unsigned>, BlockDevice> known = {
      {{8, 17}, {false, false, {"block", "scsi", "scsi", "scsi", "usb", "usb", "usb", "pci"}, "/dev/sdb1", "12"}},
      {{179, 1}, {false, false, {"block", "mmc", "mmc_host", "platform"}, "/dev/mmcblk0p1", "13"}},
      {{8, 1}, {false, false, {"block", "scsi", "scsi", "scsi", "pci"}, "/dev/sda1", "2"}},
      {{8, 33}, {false, true, {"block", "scsi", "scsi", "scsi", "pci"}, "/dev/sdc1", "3"}},
      {{7, 3}, {true, false, {"block"}, "/dev/loop3", "40"}},
      {{254, 0}, {false, false, {"block", "virtio", "pci"}, "/dev/vda", "1"}},
  };
  auto it = known.find({major, minor});
  if (it == known.end()) return std::nullopt;
  return it->second;
}

TEST(LinuxVolumes, RemovableWhenTheDiskSaysSoOrHangsOffAUsbOrSdBus) {
  struct Case {
    unsigned major, minor;
    bool loop_removable;
    DriveType want;
  } cases[] = {
      {8, 17, false, DriveType::Removable},   // USB stick, removable flag 0
      {179, 1, false, DriveType::Removable},  // SD card on an MMC host
      {8, 1, false, DriveType::Fixed},        // SATA disk
      {8, 33, false, DriveType::Removable},   // a disk that reports removable media
      {7, 3, false, DriveType::Fixed},        // loop image on this machine
      {7, 3, true, DriveType::Removable},     // ... counted as a card when asked to
  };
  // The lookup is dereferenced unchecked, so a new case needs its numbers in the table of
  // fake_block_device first.
  for (const auto& c : cases)
    EXPECT_EQ(drive_type(*fake_block_device(c.major, c.minor), c.loop_removable), c.want) << c.major << ":" << c.minor;
}

TEST(LinuxVolumes, UdevKnowsThisMachinesDisksAndLoopDevices) {
  struct stat root {};
  ASSERT_EQ(::stat("/", &root), 0);
  // The disk under "/" (on an anonymous device number, as btrfs gives, there is none to find).
  if (auto system = udev_block_device(major(root.st_dev), minor(root.st_dev))) {
    EXPECT_FALSE(system->loop);
    EXPECT_TRUE(system->node.starts_with("/dev/")) << system->node;
    EXPECT_FALSE(system->buses.empty());
  } else {
    EXPECT_EQ(major(root.st_dev), 0u);
  }
  EXPECT_EQ(udev_block_device(4095, 4095), std::nullopt);
  // Machines without the loop driver have no 7:0 in sysfs, and the rest is then passed over
  // instead of failing.
  if (fs::exists("/sys/dev/block/7:0")) {
    auto loop = udev_block_device(7, 0);
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->loop);
    EXPECT_EQ(loop->node, "/dev/loop0");
    EXPECT_EQ(drive_type(*loop, false), DriveType::Fixed);
  }
}

// The optional fields before the lone hyphen vary in number, two in the first line and none in the
// others, so the type and source have to be found from the hyphen and not by a fixed position.
// Octal escapes are undone: \040 is 32, a space, and \134 is 92, a backslash.
TEST(LinuxVolumes, ReadsMountinfoWithOptionalFieldsAndEscapes) {
  TempDir dir;
  put(dir / "mountinfo",
      "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue\n"
      "40 27 8:17 / /media/u/MY\\134CARD ro,relatime - vfat /dev/sdb1 rw\n"
      "41 27 8:18 / /media/u/B rw,relatime - vfat /dev/sdb2 ro\n");
  auto m = read_mount_table(dir / "mountinfo");
  ASSERT_EQ(m.size(), 3u);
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
  EXPECT_FALSE(m[2].read_only);  // only the mount's own options count, not the file system's
  EXPECT_TRUE(read_mount_table(dir / "missing").empty());
}

TEST(LinuxVolumes, FileSystemNamesAndSerialsAsWindowsShowsThem) {
  EXPECT_EQ(display_fs_name("vfat", "FAT32"), "FAT32");
  EXPECT_EQ(display_fs_name("vfat", "FAT16"), "FAT16");
  EXPECT_EQ(display_fs_name("vfat", ""), "FAT");
  EXPECT_EQ(display_fs_name("exfat", "1.0"), "exFAT");
  EXPECT_EQ(display_fs_name("ntfs", ""), "NTFS");
  EXPECT_EQ(display_fs_name("ext4", "1.0"), "ext4");
  // The serial is 32 bits read from hexadecimal digits. FAT and exFAT drop the hyphen, NTFS keeps
  // the low half of its 16 digits (89ABCDEF), ext4 takes the first eight digits of the UUID, and
  // an empty UUID gives 0.
  EXPECT_EQ(serial_from_uuid("vfat", "1234-ABCD"), 0x1234ABCDu);
  EXPECT_EQ(serial_from_uuid("exfat", "64E3-8A1F"), 0x64E38A1Fu);
  EXPECT_EQ(serial_from_uuid("ntfs", "0123456789ABCDEF"), 0x89ABCDEFu);
  EXPECT_EQ(serial_from_uuid("ext4", "3e6be9de-8139-11d1-9106-a43f08d823a6"), 0x3e6be9deu);
  EXPECT_EQ(serial_from_uuid("ext4", ""), 0u);
}

class LetterTable : public ::testing::Test {
 protected:
  // Puts three lines ahead of the test's own: proc, the root file system and a second mount of the
  // root's device 254:0. None of them may turn up in letters().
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
  // dir has to stand before volumes: members are initialised in order of declaration, and the
  // provider's options take their path from dir.
  TempDir dir;
  std::shared_ptr<VolumeProvider> volumes = make_linux_volumes(
      {.block_devices = fake_block_device, .mountinfo = dir / "mountinfo", .loop_devices_removable = false});
};

TEST_F(LetterTable, SystemAndPseudoMountsAreLeftOutAndLettersStayPut) {
  mount_table(
      "50 27 8:1 / /data rw - ext4 /dev/sda1 rw\n"
      "51 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
      "52 27 8:17 / /media/u/STICK-again rw - vfat /dev/sdb1 rw\n"
      "53 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
      "54 27 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n");
  // Five mounts leave two drives. STICK-again repeats device 8:17, the squashfs image and
  // /boot/efi are left out, and letters start at D: because C: stands for the system drive.
  EXPECT_EQ(letters(), (std::map<std::string, std::string>{{"/data", "D:"}, {"/media/u/STICK", "E:"}}));
  auto data = volumes->find("D:");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->type, DriveType::Fixed);
  EXPECT_EQ(volumes->find("E:")->type, DriveType::Removable);
  // C: is reserved but not listed, so find has nothing under it while system_drive still names it.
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
  // The image comes first in the table, yet D: and E: stay with the mounts that held them, so the
  // newcomers get F: and G:. The returning stick does not get its former E: back.
  EXPECT_EQ(letters(), (std::map<std::string, std::string>{{"/data", "D:"},
                                                            {"/media/u/SDCARD", "E:"},
                                                            {"/mnt/image", "F:"},
                                                            {"/media/u/STICK", "G:"}}));
}

TEST(LinuxVolumes, LoopCardsOutsideTheirFolderAreNotSeen) {
  TempDir dir;
  put(dir / "mountinfo",
      "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "61 27 7:3 / /tmp/cards-1/0/mnt rw - exfat /dev/loop3 rw\n"
      "62 27 7:3 / /tmp/cards-12/0/mnt rw - exfat /dev/loop3 rw\n"
      "63 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n");
  // Builds a new provider for each call, so no result depends on an earlier one. The folder filter
  // has to act before repeated devices are dropped: /tmp/cards-1/0/mnt is the first mount of 7:3,
  // and dropping first would leave no card for /tmp/cards-12/.
  auto mounts = [&](std::optional<fs::path> under) {
    std::set<std::string> out;
    auto v = make_linux_volumes(
        {.block_devices = fake_block_device, .mountinfo = dir / "mountinfo", .loop_devices_removable = true,
         .loop_mounts_under = under});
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
