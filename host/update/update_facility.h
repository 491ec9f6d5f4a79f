#pragma once
// The update facility: finds a newer version, and installs the one it found itself. The page only
// ever says "look" and "install"; addresses and files never come from it.
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/installer.h"
#include "update/update_check.h"

namespace vansig {

class UpdateFacility {
 public:
  UpdateFacility(std::expected<UpdateSource, std::string> source, std::unique_ptr<UpdateFetcher> fetcher,
                 Installation installation, Version running, std::filesystem::path running_program);

  // Blocking. Null when nothing newer is offered, and when the check fails in any way.
  std::optional<UpdateOffer> check();

  // Blocking: downloads, verifies and installs the offer of the last check; answers the program to
  // start in place of this one. Any failure leaves the installed program and the offer as they were.
  std::expected<std::filesystem::path, std::string> install(const std::function<void(double)>& progress);

 private:
  std::expected<UpdateSource, std::string> source_;
  std::unique_ptr<UpdateFetcher> fetcher_;
  Installation installation_;
  Version running_;
  std::filesystem::path running_program_;
  std::mutex mutex_;
  std::optional<UpdateOffer> offer_;  // guarded by mutex_
  std::atomic<bool> installing_{false};
  std::once_flag tidied_;
};

}  // namespace vansig
