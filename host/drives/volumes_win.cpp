/*
 * Lists the drives, reads their facts, flushes a volume and ejects it, going through the
 * WindowsDriveCalls functions it was given. windows_drive_calls fills those with the real system
 * calls, and make_windows_volumes wraps them in a provider. Flushing and ejecting open the volume
 * as a VolumeDevice for the length of one call, so its handle is closed on every return path. An
 * ejection depends on its order: flush, lock, dismount, then release the medium.
 */
#include "drives/volumes_win.h"

#include <cwctype>
#include <thread>

#include <windows.h>
#include <winioctl.h>

#include "common/windows_text_win.h"

namespace vansig {

namespace fs = std::filesystem;

namespace {

// Takes ownership of a valid handle and closes it on destruction, so open_volume builds one only
// after ruling out INVALID_HANDLE_VALUE.
class SystemVolumeDevice final : public VolumeDevice {
 public:
  explicit SystemVolumeDevice(HANDLE h) : h_(h) {}
  ~SystemVolumeDevice() override { CloseHandle(h_); }
  bool flush() override { return FlushFileBuffers(h_); }
  bool lock() override { return control(FSCTL_LOCK_VOLUME, nullptr, 0); }
  bool dismount() override { return control(FSCTL_DISMOUNT_VOLUME, nullptr, 0); }
  bool allow_removal() override {
    PREVENT_MEDIA_REMOVAL allow{};
    allow.PreventMediaRemoval = FALSE;
    return control(IOCTL_STORAGE_MEDIA_REMOVAL, &allow, sizeof allow);
  }
  bool eject_medium() override { return control(IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0); }

 private:
  bool control(DWORD code, void* in, DWORD in_size) {
    // Must be passed although nobody reads it: without an OVERLAPPED, DeviceIoControl does not
    // accept a null count.
    DWORD returned = 0;
    return DeviceIoControl(h_, code, in, in_size, nullptr, 0, &returned, nullptr);
  }
  HANDLE h_;
};

std::wstring root_text(const fs::path& root) { return root.wstring(); }

class WindowsVolumes final : public VolumeProvider {
 public:
  explicit WindowsVolumes(WindowsDriveCalls calls) : calls_(std::move(calls)) {}

  std::string system_drive() override { return calls_.system_drive(); }

  std::vector<Volume> volumes() override {
    std::vector<Volume> out;
    const std::string system = system_drive();
    const std::uint32_t mask = calls_.logical_drives();
    for (int bit = 0; bit < 26; ++bit) {
      // A mask of 12 has bits 2 and 3 set, so C: and D: are looked at; with C: as the system drive
      // only D: is listed.
      if (!(mask & (1u << bit))) continue;
      const std::string letter{static_cast<char>('A' + bit), ':'};
      if (letter == system) continue;
      out.push_back(volume_of(letter));
    }
    return out;
  }

  std::optional<Volume> find(const std::string& letter) override {
    // Besides refusing texts such as "e:" or "E:\", this keeps the shift below within 0 to 25.
    // Unlike volumes(), find also answers for the system drive.
    if (letter.size() != 2 || letter[0] < 'A' || letter[0] > 'Z' || letter[1] != ':') return std::nullopt;
    if (!(calls_.logical_drives() & (1u << (letter[0] - 'A')))) return std::nullopt;
    return volume_of(letter);
  }

  std::optional<VolumeInfo> info(const Volume& v) override { return calls_.volume_information(v.root); }

  std::optional<FreeSpace> space(const fs::path& path) override { return calls_.free_space(path); }

  // A volume that cannot be opened (no rights to the device, say) is not a failure: its files were
  // flushed one by one. A device that opens and then refuses the flush is.
  std::expected<void, std::string> flush(const Volume& v) override {
    auto device = calls_.open_volume(v.letter);
    if (!device) return {};
    if (!device->flush()) return std::unexpected(last_windows_error());
    return {};
  }

  bool eject(const Volume& v) override {
    auto device = calls_.open_volume(v.letter);
    if (!device) return false;
    (void)device->flush();
    bool locked = false;
    // Each refusal is followed by a wait, the last one too, so a volume that stays busy holds the
    // caller for 12 × 250 ms = 3 seconds.
    for (int attempt = 0; attempt < kLockAttempts && !locked; ++attempt) {
      locked = device->lock();
      if (!locked) calls_.wait(kLockRetryWait);
    }
    // Without the lock other programs still have files open, and a dismount would invalidate their
    // handles; the volume stays mounted.
    if (!locked) return false;
    const bool dismounted = device->dismount();
    (void)device->allow_removal();
    (void)device->eject_medium();
    // Only the dismount decides the result; the answers about removal and the medium are ignored.
    return dismounted;
  }

 private:
  Volume volume_of(const std::string& letter) {
    Volume v;
    v.letter = letter;
    // The backslash matters: "E:" alone means the current folder on that drive, "E:\" its root.
    v.root = fs::path(letter + "\\");
    v.type = calls_.drive_type(v.root);
    return v;
  }

  WindowsDriveCalls calls_;
};

// The file system's name as users know it; Windows already says "FAT32", "exFAT", "NTFS".
std::optional<VolumeInfo> system_volume_information(const fs::path& root) {
  wchar_t label[MAX_PATH + 1] = {}, fs_name[MAX_PATH + 1] = {};
  DWORD serial = 0, longest = 0, flags = 0;
  // Fails for a drive without a readable medium, for example, and then there is no information at
  // all.
  if (!GetVolumeInformationW(root_text(root).c_str(), label, MAX_PATH + 1, &serial, &longest, &flags, fs_name,
                             MAX_PATH + 1))
    return std::nullopt;
  return VolumeInfo{utf8_of(label), utf8_of(fs_name), serial};
}

std::optional<FreeSpace> system_free_space(const fs::path& path) {
  ULARGE_INTEGER available{}, total{}, all_free{};
  if (!GetDiskFreeSpaceExW(path.wstring().c_str(), &available, &total, &all_free)) return std::nullopt;
  FreeSpace space{available.QuadPart, total.QuadPart, 0};
  // The allocation unit is asked of the volume's root.
  wchar_t root[MAX_PATH + 1] = {};
  // GetDiskFreeSpaceW wants a root, while path may be a folder deep inside the volume. With 8
  // sectors of 512 bytes the cluster is 4096; if either call fails it stays 0.
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (GetVolumePathNameW(path.wstring().c_str(), root, MAX_PATH + 1) &&
      GetDiskFreeSpaceW(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters))
    space.cluster = static_cast<std::uint64_t>(sectors_per_cluster) * bytes_per_sector;
  return space;
}

}  // namespace

WindowsDriveCalls windows_drive_calls() {
  WindowsDriveCalls calls;
  calls.logical_drives = [] { return static_cast<std::uint32_t>(GetLogicalDrives()); };
  calls.drive_type = [](const fs::path& root) {
    switch (GetDriveTypeW(root_text(root).c_str())) {
      case DRIVE_REMOVABLE: return DriveType::Removable;
      case DRIVE_FIXED: return DriveType::Fixed;
      default: return DriveType::Other;
    }
  };
  calls.volume_information = system_volume_information;
  calls.free_space = system_free_space;
  calls.system_drive = [] {
    const wchar_t* v = _wgetenv(L"SystemDrive");
    std::string drive = v && *v ? utf8_of(v) : "C:";
    // volumes() compares this text with upper-case letters, so "c:" has to become "C:" for the
    // system drive to be left out.
    if (!drive.empty()) drive[0] = static_cast<char>(std::towupper(static_cast<unsigned char>(drive[0])));
    return drive;
  };
  calls.open_volume = [](const std::string& letter) -> std::unique_ptr<VolumeDevice> {
    // No trailing backslash here: with one, the name would mean the root folder and not the volume
    // itself.
    const std::wstring device = L"\\\\.\\" + wide_of(letter);
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<SystemVolumeDevice>(h);
  };
  calls.wait = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  return calls;
}

std::shared_ptr<VolumeProvider> make_windows_volumes(WindowsDriveCalls calls) {
  return std::make_shared<WindowsVolumes>(std::move(calls));
}

std::shared_ptr<VolumeProvider> make_platform_volumes() { return make_windows_volumes(); }

}  // namespace vansig
