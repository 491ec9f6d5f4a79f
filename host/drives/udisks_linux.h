#pragma once
// Unmounting and powering off through udisks2 on the system bus, the way a desktop's file manager
// does it, so an ordinary user may eject a card too.
#include <string>

namespace vansig {

enum class UdisksAnswer {
  Done,         // unmounted (or no longer mounted)
  Busy,         // a program still holds something on it
  Unavailable,  // no system bus or no udisks on it
  Failed,       // udisks refused for another reason
};

UdisksAnswer udisks_unmount(const std::string& device);

// Powers the device's drive off, or ejects its medium; every failure is ignored.
void udisks_power_off(const std::string& device);

}  // namespace vansig
