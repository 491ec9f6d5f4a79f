// Linux volumes: mounted block-device file systems, lettered the way a Windows user would see them.
//
// A volume is a mount from /proc/self/mountinfo (read by libmount) whose device is a block device
// that udev knows,
// mounted at the root of its file system (bind mounts of sub-folders are the same volume again).
// Left out: the device that holds "/" (it is the system drive "C:"), mounts under /boot and /efi,
// a second mount of a device already seen, and loop devices that carry system images
// (read-only mounts, squashfs, iso9660, erofs). Loop images that someone mounted read-write count.
//
// Letters: "C:" stands for the system volume; every other volume gets the lowest free letter from
// D: to Z: when it first appears and keeps it while it stays mounted, so a new mount never shifts
// another volume's letter. A volume is known by its mount id, device number and mount point.
#include "drives/volumes_linux.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <blkid/blkid.h>
#include <libmount/libmount.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/system_text.h"
#include "drives/udisks_linux.h"

namespace vansig {

namespace fs = std::filesystem;

bool mount_is_under(const fs::path& mount_point, const fs::path& folder) {
  auto m = mount_point.lexically_normal(), f = folder.lexically_normal();
  auto [end, _] = std::mismatch(f.begin(), f.end(), m.begin(), m.end());
  // A trailing slash leaves an empty last part that matches nothing.
  return end == f.end() || (std::next(end) == f.end() && end->empty());
}

namespace {

std::string text_or_empty(const char* s) { return s ? std::string(s) : std::string(); }

// One volume as this provider knows it.
struct LinuxMount {
  MountEntry entry;
  DriveType type;
  std::string device;    // the device node to probe
  std::string disk_sequence;  // empty when unknown
  std::string info_key;  // what its volume information is remembered by; empty: never remembered
};

std::string mount_key(const MountEntry& m) {
  return m.id + "|" + std::to_string(m.major) + ":" + std::to_string(m.minor) + "|" + m.mount_point;
}

std::string hex_digits(std::string_view s) {
  std::string out;
  for (char c : s)
    if (std::isxdigit(static_cast<unsigned char>(c))) out += c;
  return out;
}

class LinuxVolumes final : public VolumeProvider {
 public:
  explicit LinuxVolumes(LinuxVolumeOptions o) : opt_(std::move(o)) {
    if (!opt_.loop_devices_removable) {
      const char* v = std::getenv("VANSIG_LOOP_CARDS");
      opt_.loop_devices_removable = v && std::string_view(v) == "1";
    }
    if (!opt_.loop_mounts_under)
      if (const char* v = std::getenv("VANSIG_LOOP_CARDS_UNDER"); v && *v) opt_.loop_mounts_under = fs::path(v);
  }

  std::string system_drive() override { return "C:"; }

  std::vector<Volume> volumes() override {
    std::vector<Volume> out;
    for (auto& [letter, m] : scan()) out.push_back(as_volume(letter, m));
    return out;
  }

  std::optional<Volume> find(const std::string& letter) override {
    auto mounts = scan();
    auto it = mounts.find(letter);
    if (it == mounts.end()) return std::nullopt;
    return as_volume(it->first, it->second);
  }

  std::optional<VolumeInfo> info(const Volume& v) override {
    std::optional<LinuxMount> m;
    {
      std::lock_guard lock(mu_);
      auto it = last_.find(v.letter);
      if (it != last_.end() && fs::path(it->second.entry.mount_point) == v.root) m = it->second;
    }
    if (!m) return std::nullopt;
    if (!m->info_key.empty()) {
      std::lock_guard lock(mu_);
      if (auto it = infos_.find(m->info_key); it != infos_.end()) return it->second;
    }
    auto info = probe(*m);
    if (info && !m->info_key.empty()) {
      std::lock_guard lock(mu_);
      infos_[m->info_key] = *info;
    }
    return info;
  }

  std::optional<FreeSpace> space(const fs::path& path) override {
    struct statvfs s{};
    if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
    return FreeSpace{static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize,
                     static_cast<std::uint64_t>(s.f_blocks) * s.f_frsize, static_cast<std::uint64_t>(s.f_frsize)};
  }

  std::expected<void, std::string> flush(const Volume& v) override {
    int fd = ::open(v.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_text(errno));
    int failed = ::syncfs(fd) != 0 ? errno : 0;
    ::close(fd);
    if (failed) return std::unexpected(system_text(failed));
    return {};
  }

  void drop_cached(const Volume& v) override {
    std::optional<LinuxMount> m;
    {
      std::lock_guard lock(mu_);
      auto it = last_.find(v.letter);
      if (it != last_.end()) m = it->second;
    }
    if (!m || m->device.empty()) return;
    // Needs read access to the device node; without it the file system's own uncached read stays.
    int fd = ::open(m->device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // nothing dirty is dropped
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }

  bool eject(const Volume& v) override {
    std::optional<LinuxMount> m;
    {
      std::lock_guard lock(mu_);
      auto it = last_.find(v.letter);
      if (it != last_.end()) m = it->second;
    }
    if (!m) return false;
    int fd = ::open(v.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::syncfs(fd);
    ::close(fd);

    // Busy means some program still has a file or folder on the volume open.
    constexpr int kAttempts = 12;
    bool use_udisks = true;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (use_udisks) {
        switch (udisks_unmount(m->device)) {
          case UdisksAnswer::Done:
            udisks_power_off(m->device);
            return true;
          case UdisksAnswer::Busy:
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            continue;
          case UdisksAnswer::Unavailable:
          case UdisksAnswer::Failed:
            use_udisks = false;  // no udisks, or it may not: the system call is the other way
            break;
        }
      }
      if (::umount2(v.root.c_str(), UMOUNT_NOFOLLOW) == 0) return true;
      if (errno != EBUSY) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }

 private:
  Volume as_volume(const std::string& letter, const LinuxMount& m) const {
    return Volume{letter, fs::path(m.entry.mount_point), m.type};
  }

  static std::string device_node(const MountEntry& e, const BlockDevice& device) {
    struct stat st{};
    if (::stat(e.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && major(st.st_rdev) == e.major &&
        minor(st.st_rdev) == e.minor)
      return e.source;
    return device.node.empty() ? e.source : device.node;
  }

  // The volumes mounted now, by letter; refreshes the letter table.
  std::map<std::string, LinuxMount> scan() {
    auto entries = read_mount_table(opt_.mountinfo);
    std::optional<std::pair<unsigned, unsigned>> system_dev;
    for (auto& e : entries)
      if (e.mount_point == "/") system_dev = std::pair{e.major, e.minor};

    std::vector<LinuxMount> found;
    std::set<std::pair<unsigned, unsigned>> seen;
    for (auto& e : entries) {
      if (e.root != "/") continue;
      if (e.mount_point == "/" || e.mount_point == "/efi" || e.mount_point == "/boot" ||
          e.mount_point.starts_with("/boot/"))
        continue;
      std::pair dev{e.major, e.minor};
      if (system_dev && dev == *system_dev) continue;
      auto device = opt_.block_devices(e.major, e.minor);
      if (!device) {
        // A file system on an anonymous device number (btrfs): classify the node it names.
        struct stat st{};
        if (::stat(e.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
        dev = {major(st.st_rdev), minor(st.st_rdev)};
        if (system_dev && dev == *system_dev) continue;
        device = opt_.block_devices(dev.first, dev.second);
        if (!device) continue;
      }
      if (device->loop && (e.read_only || e.fs_type == "squashfs" || e.fs_type == "iso9660" || e.fs_type == "erofs"))
        continue;
      if (device->loop && opt_.loop_mounts_under && !mount_is_under(e.mount_point, *opt_.loop_mounts_under)) continue;
      if (!seen.insert(dev).second) continue;
      found.push_back(LinuxMount{e, drive_type(*device, *opt_.loop_devices_removable), device_node(e, *device),
                                 device->disk_sequence, {}});
    }

    std::lock_guard lock(mu_);
    std::map<std::string, char> letters;
    std::set<char> used;
    for (auto& m : found) {
      auto it = letters_.find(mount_key(m.entry));
      if (it != letters_.end()) {
        letters[mount_key(m.entry)] = it->second;
        used.insert(it->second);
      }
    }
    for (auto& m : found) {
      std::string key = mount_key(m.entry);
      if (letters.count(key)) continue;
      for (char c = 'D'; c <= 'Z'; ++c)
        if (!used.count(c)) {
          letters[key] = c;
          used.insert(c);
          break;
        }
    }
    letters_ = letters;
    std::map<std::string, LinuxMount> out;
    for (auto& m : found) {
      auto it = letters.find(mount_key(m.entry));
      if (it == letters.end()) continue;  // more volumes than letters
      // The disk sequence number changes with every medium put in and every loop image attached,
      // so a card swapped under the same mount point is probed afresh.
      if (!m.disk_sequence.empty()) m.info_key = mount_key(m.entry) + "#" + m.disk_sequence;
      out.emplace(std::string(1, it->second) + ":", std::move(m));
    }
    last_ = out;
    std::map<std::string, VolumeInfo> kept;
    for (auto& [letter, m] : out)
      if (auto it = infos_.find(m.info_key); it != infos_.end()) kept.insert(*it);
    infos_ = std::move(kept);
    return out;
  }

  std::optional<VolumeInfo> probe(const LinuxMount& m) const {
    std::string type, version, uuid, label;
    bool probed = false;
    if (blkid_probe pr = blkid_new_probe_from_filename(m.device.c_str())) {
      blkid_probe_enable_superblocks(pr, 1);
      blkid_probe_set_superblocks_flags(
          pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
      // The kernel already named the file system; probing for that one alone is much quicker.
      const std::string& kernel_type = m.entry.fs_type;
      std::string only = kernel_type == "ntfs3" ? "ntfs" : kernel_type == "msdos" ? "vfat" : kernel_type;
      char* names[] = {only.data(), nullptr};
      if (!kernel_type.starts_with("fuse")) blkid_probe_filter_superblocks_type(pr, BLKID_FLTR_ONLYIN, names);
      if (blkid_do_safeprobe(pr) == 0) {
        probed = true;
        auto value = [&](const char* name) {
          const char* data = nullptr;
          if (blkid_probe_lookup_value(pr, name, &data, nullptr) == 0 && data) return std::string(data);
          return std::string();
        };
        type = value("TYPE");
        version = value("VERSION");
        uuid = value("UUID");
        label = value("LABEL");
      }
      blkid_free_probe(pr);
    }
    if (!probed) {
      // Without read access to the device (an ordinary user), udev's links still tell.
      type = m.entry.fs_type == "vfat" ? "vfat" : m.entry.fs_type;
      uuid = udev_name_for(m.device, "/dev/disk/by-uuid");
      label = udev_name_for(m.device, "/dev/disk/by-label");
      if (uuid.empty() && label.empty()) return std::nullopt;
    }
    VolumeInfo info;
    info.label = label;
    info.fs = display_fs_name(type, version);
    info.serial = serial_from_uuid(type, uuid);
    return info;
  }

  static std::string udev_name_for(const std::string& device, const char* dir) {
    std::error_code ec;
    fs::path dev = fs::canonical(device, ec);
    if (ec) return {};
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ec2;
      if (fs::canonical(it->path(), ec2) == dev && !ec2) return unescape_udev(it->path().filename().string());
    }
    return {};
  }

  // udev writes unsafe bytes of a name as \xHH.
  static std::string unescape_udev(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit((unsigned char)s[i + 2]) &&
          std::isxdigit((unsigned char)s[i + 3])) {
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
        i += 3;
      } else {
        out += s[i];
      }
    }
    return out;
  }

  LinuxVolumeOptions opt_;
  std::mutex mu_;
  std::map<std::string, char> letters_;      // mount key -> letter, for the volumes mounted now
  std::map<std::string, LinuxMount> last_;   // letter -> volume, from the latest scan
  std::map<std::string, VolumeInfo> infos_;  // info key -> what the volume said, while it stays
};

}  // namespace

std::vector<MountEntry> read_mount_table(const fs::path& mountinfo) {
  std::vector<MountEntry> out;
  std::unique_ptr<libmnt_table, void (*)(libmnt_table*)> table(mnt_new_table(), mnt_unref_table);
  if (!table || mnt_table_parse_file(table.get(), mountinfo.c_str()) != 0) return out;
  std::unique_ptr<libmnt_iter, void (*)(libmnt_iter*)> it(mnt_new_iter(MNT_ITER_FORWARD), mnt_free_iter);
  if (!it) return out;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), it.get(), &fs) == 0) {
    MountEntry m;
    m.id = std::to_string(mnt_fs_get_id(fs));
    const dev_t dev = mnt_fs_get_devno(fs);
    m.major = major(dev);
    m.minor = minor(dev);
    m.root = text_or_empty(mnt_fs_get_root(fs));
    m.mount_point = text_or_empty(mnt_fs_get_target(fs));
    // The mount's own options, not the file system's: a read-only bind of a writable card is read-only.
    const char* options = mnt_fs_get_vfs_options(fs);
    m.read_only = options && mnt_optstr_get_option(options, "ro", nullptr, nullptr) == 0;
    m.fs_type = text_or_empty(mnt_fs_get_fstype(fs));
    m.source = text_or_empty(mnt_fs_get_source(fs));
    out.push_back(std::move(m));
  }
  return out;
}

std::optional<BlockDevice> udev_block_device(unsigned major_number, unsigned minor_number) {
  std::unique_ptr<udev, udev* (*)(udev*)> context(udev_new(), udev_unref);
  if (!context) return std::nullopt;
  std::unique_ptr<udev_device, udev_device* (*)(udev_device*)> device(
      udev_device_new_from_devnum(context.get(), 'b', makedev(major_number, minor_number)), udev_device_unref);
  if (!device) return std::nullopt;
  udev_device* disk = device.get();
  if (text_or_empty(udev_device_get_devtype(disk)) == "partition")
    if (udev_device* whole = udev_device_get_parent_with_subsystem_devtype(disk, "block", "disk")) disk = whole;
  BlockDevice out;
  out.loop = text_or_empty(udev_device_get_sysname(disk)).starts_with("loop");
  out.removable_media = text_or_empty(udev_device_get_sysattr_value(disk, "removable")) == "1";
  for (udev_device* d = disk; d; d = udev_device_get_parent(d))
    if (const char* subsystem = udev_device_get_subsystem(d)) out.buses.emplace_back(subsystem);
  out.node = text_or_empty(udev_device_get_devnode(device.get()));
  out.disk_sequence = text_or_empty(udev_device_get_sysattr_value(disk, "diskseq"));
  return out;
}

DriveType drive_type(const BlockDevice& device, bool loop_removable) {
  static const std::set<std::string, std::less<>> kRemovableBuses = {"usb", "mmc", "mmc_host", "sdio", "memstick"};
  if (device.loop) return loop_removable ? DriveType::Removable : DriveType::Fixed;
  if (device.removable_media) return DriveType::Removable;
  for (const auto& bus : device.buses)
    if (kRemovableBuses.contains(bus)) return DriveType::Removable;
  return DriveType::Fixed;
}

std::string display_fs_name(std::string_view type, std::string_view fat_version) {
  if (type == "vfat" || type == "msdos") return fat_version.starts_with("FAT") ? std::string(fat_version) : "FAT";
  if (type == "exfat") return "exFAT";
  if (type == "ntfs" || type == "ntfs3") return "NTFS";
  return std::string(type);
}

std::uint32_t serial_from_uuid(std::string_view type, std::string_view uuid) {
  std::string hex = hex_digits(uuid);
  if (hex.empty()) return 0;
  std::string part;
  if (type == "ntfs" || type == "ntfs3")
    part = hex.size() > 8 ? hex.substr(hex.size() - 8) : hex;
  else
    part = hex.substr(0, std::min<std::size_t>(8, hex.size()));
  return static_cast<std::uint32_t>(std::stoul(part, nullptr, 16));
}

std::shared_ptr<VolumeProvider> make_linux_volumes(LinuxVolumeOptions o) {
  return std::make_shared<LinuxVolumes>(std::move(o));
}

std::shared_ptr<VolumeProvider> make_platform_volumes() { return make_linux_volumes(); }

}  // namespace vansig
