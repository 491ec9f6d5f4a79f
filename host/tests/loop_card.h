#pragma once
// A card for tests: a file system image made here, loop-mounted as root, taken down afterwards
// even when the test fails.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "test_helpers.h"

namespace vansig::testing {

// Runs a shell command; its standard output, or nullopt when it fails.
inline std::optional<std::string> run_command(const std::string& cmd) {
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = ::pclose(p);
  if (status != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class LoopCard {
 public:
  enum class Kind { Fat32, ExFat };

  // Why loop cards cannot be made here, or nullopt when they can.
  static std::optional<std::string> unavailable() {
    if (::geteuid() != 0) return "loop devices need root";
    if (!run_command("command -v losetup && command -v mkfs.vfat && command -v mkfs.exfat"))
      return "losetup, mkfs.vfat or mkfs.exfat is missing";
    if (!std::filesystem::exists("/dev/loop-control")) return "this machine has no loop devices";
    if (!kernel_has("exfat") && !run_command("command -v mount.exfat-fuse"))
      return "neither the kernel nor exfat-fuse can mount exFAT";
    return std::nullopt;
  }

  static bool kernel_has(const std::string& fs_type) {
    return run_command("grep -qw " + fs_type + " /proc/filesystems").has_value();
  }

  // FAT32 where the kernel has a FAT driver (containers may lack one), else exFAT.
  static Kind usual() { return kernel_has("vfat") ? Kind::Fat32 : Kind::ExFat; }

  // `fat_serial`: the volume serial as 8 hexadecimal digits (FAT32 and exFAT alike).
  LoopCard(Kind kind, const std::string& label, int size_mib = 64, const std::string& fat_serial = "1234ABCD",
           const std::string& exfat_cluster = "") {
    const auto image = dir_ / "card.img";
    const auto mount = dir_ / "mnt";
    std::filesystem::create_directories(mount);
    if (!run_command("truncate -s " + std::to_string(size_mib) + "M " + image.string())) { fail("truncate"); return; }
    std::string mkfs = kind == Kind::Fat32
                           ? "mkfs.vfat -F 32 -n " + label + " -i " + fat_serial + " " + image.string()
                           : "mkfs.exfat -L " + label + (exfat_cluster.empty() ? "" : " -c " + exfat_cluster) + " " +
                                 image.string();
    if (!run_command(mkfs)) { fail("mkfs"); return; }
    // exFAT gets the same fixed volume serial as FAT32, so tests know the value beforehand.
    if (kind == Kind::ExFat && !run_command("tune.exfat -I 0x" + fat_serial + " " + image.string())) {
      fail("tune.exfat");
      return;
    }
    auto dev = run_command("losetup --find --show " + image.string());
    if (!dev || dev->empty()) { fail("losetup (no free loop device?)"); return; }
    device_ = *dev;
    std::string mount_cmd = kind == Kind::Fat32   ? "mount -t vfat "
                            : kernel_has("exfat") ? "mount -t exfat "
                                                  : "mount.exfat-fuse ";
    if (!run_command(mount_cmd + device_ + " " + mount.string())) { fail("mount"); return; }
    mount_ = mount;
    mounted_ = true;
  }

  ~LoopCard() {
    if (mounted_ && !run_command("umount " + mount_.string())) run_command("umount -l " + mount_.string());
    if (!device_.empty()) run_command("losetup -d " + device_);
  }
  LoopCard(const LoopCard&) = delete;
  LoopCard& operator=(const LoopCard&) = delete;

  bool ok() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& root() const { return mount_; }
  const std::string& device() const { return device_; }
  // The file that plays the card's medium.
  std::filesystem::path image() const { return dir_ / "card.img"; }
  bool mounted() const {
    return run_command("findmnt -n " + mount_.string()).has_value();
  }
  // The card taken away under the writer's feet.
  void pull_out() {
    run_command("umount -l " + mount_.string());
    mounted_ = false;
  }
  void forget_mount() { mounted_ = false; }

 private:
  void fail(const std::string& what) { error_ = "could not make a test card: " + what + " failed"; }

  TempDir dir_;
  std::filesystem::path mount_;
  std::string device_;
  std::string error_;
  bool mounted_ = false;
};

#define SKIP_WITHOUT_LOOP_CARDS()                                                    \
  do {                                                                              \
    if (auto why = ::vansig::testing::LoopCard::unavailable())                      \
      GTEST_SKIP() << "skipped because " << *why;                                   \
  } while (0)

}  // namespace vansig::testing
