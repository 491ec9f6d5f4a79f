#pragma once
// The TV's power through HDMI-CEC: off when the night hours begin, on again when they end, with
// `cec-ctl` (Debian's v4l-utils) on the kernel's CEC device. A box without CEC, or a TV that does
// not answer, stays dark for the night instead, as the page already makes it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/args.h"

namespace vansig::player {

// Runs `cec-ctl ARGS` from the PATH; its output, or why it failed. Bounded in time and output.
Result<std::string> run_cec_ctl(const std::vector<std::string>& args);

class TvPower {
 public:
  using Runner = std::function<Result<std::string>(const std::vector<std::string>&)>;

  // `devices` is where the CEC devices (cec0, cec1, ...) are: /dev on a box.
  explicit TvPower(std::filesystem::path devices = "/dev", Runner run = run_cec_ctl);

  // The page's night: switches the TV when it changed since the last call (the first call
  // switches only for the night, so a start by day leaves the TV as it is). Blocks while cec-ctl runs.
  void set_night(bool night);

  // The staff menu's test: off, a pause of `pause`, on again. The sentence to show.
  Result<std::string> test(std::chrono::milliseconds pause = std::chrono::seconds(5));

  // For the service's report: "none" (no CEC here), "on", "off", "failed", or "" before any try.
  std::string status() const;

 private:
  Result<void> switch_tv(bool on);
  std::optional<std::filesystem::path> device() const;

  std::filesystem::path devices_;
  Runner run_;
  std::mutex switching_;  // one cec-ctl conversation at a time
  mutable std::mutex mutex_;
  std::optional<bool> night_;
  std::string status_;
};

}  // namespace vansig::player
