#include "player/host/tv_power.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace vansig::player {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A CEC message is answered within a second or two; a cec-ctl that hangs is given up on.
constexpr auto kCecTimeout = 10s;
constexpr std::size_t kOutputKept = 64 * 1024;

// The last line of what cec-ctl said, for a sentence.
std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  auto nl = text.rfind('\n');
  std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
  line.erase(0, line.find_first_not_of(" \t"));
  return line.size() > 200 ? line.substr(0, 200) + "…" : line;
}

// cec-ctl ends well even when the TV did not take the message; its report says so.
bool tv_refused(const std::string& output) {
  std::string lower = output;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"not acknowledged", "nack", "timed out", "aborted"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// "Physical Address : 1.0.0.0" in the adapter's description: where the box is plugged into the TV.
std::optional<std::string> physical_address(const std::string& output) {
  auto at = output.find("Physical Address");
  if (at == std::string::npos) return std::nullopt;
  auto colon = output.find(':', at);
  if (colon == std::string::npos) return std::nullopt;
  std::size_t start = output.find_first_not_of(' ', colon + 1);
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = output.find_first_not_of("0123456789abcdefABCDEF.", start);
  std::string address = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (address.size() != 7 || address == "f.f.f.f") return std::nullopt;
  return address;
}

}  // namespace

Result<std::string> run_cec_ctl(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return failure(std::string("cannot start cec-ctl: ") + std::strerror(errno));
  std::vector<std::string> argv_text{"cec-ctl"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int spawned = ::posix_spawnp(&pid, "cec-ctl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    if (spawned == ENOENT) return failure("cec-ctl is not installed (it comes with the v4l-utils package)");
    return failure(std::string("cannot start cec-ctl: ") + std::strerror(spawned));
  }

  std::string output;
  auto deadline = std::chrono::steady_clock::now() + kCecTimeout;
  bool timed_out = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < kOutputKept) output.append(buf, std::min<std::size_t>(n, kOutputKept - output.size()));
  }
  ::close(pipe_fds[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return failure("cec-ctl did not finish within 10 seconds");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string said = last_line(output);
    return failure("cec-ctl failed" + (said.empty() ? std::string() : ": " + said));
  }
  return output;
}

TvPower::TvPower(fs::path devices, Runner run) : devices_(std::move(devices)), run_(std::move(run)) {}

std::optional<fs::path> TvPower::device() const {
  // The HDMI port's CEC adapter; a Raspberry Pi 4 or 5 has one per port, cec0 by the first.
  std::error_code ec;
  for (int i = 0; i < 4; ++i) {
    fs::path dev = devices_ / ("cec" + std::to_string(i));
    if (fs::exists(dev, ec)) return dev;
  }
  return std::nullopt;
}

Result<void> TvPower::switch_tv(bool on) {
  std::lock_guard one_at_a_time(switching_);
  auto dev = device();
  auto note = [this](std::string s) {
    std::lock_guard lock(mutex_);
    status_ = std::move(s);
  };
  if (!dev) {
    note("none");
    return failure("This box has no HDMI-CEC, so the TV's power cannot be switched from here.");
  }
  std::string d = dev->string();
  // The adapter takes a playback device's address first; the kernel keeps it until the next boot.
  auto adapter = run_({"-d", d, "--playback"});
  auto sent = adapter ? run_({"-d", d, "--to", "0", on ? "--image-view-on" : "--standby"}) : adapter;
  if (sent && tv_refused(*sent)) sent = failure("the TV did not take the message (" + last_line(*sent) + ")");
  if (!sent) {
    note("failed");
    std::fprintf(stderr, "vansig-player: could not switch the TV %s: %s\n", on ? "on" : "off", sent.error().c_str());
    return failure(std::string("The TV did not switch ") + (on ? "on" : "off") + ": " + sent.error() +
                   ". Check that HDMI-CEC is on in the TV's settings (it may be called Anynet+, Bravia Sync, "
                   "SimpLink or CEC).");
  }
  // Woken up, the TV is asked to show this box's input; a TV that ignores it still shows a picture.
  if (on)
    if (auto address = physical_address(*adapter)) run_({"-d", d, "--to", "15", "--active-source", "phys-addr=" + *address});
  note(on ? "on" : "off");
  return {};
}

void TvPower::set_night(bool night) {
  bool was_known, was_night;
  {
    std::lock_guard lock(mutex_);
    was_known = night_.has_value();
    was_night = night_.value_or(false);
    night_ = night;
  }
  if (was_known ? night == was_night : !night) return;
  // A failure was said in the journal and shows in the report; the page stays dark either way.
  (void)switch_tv(!night);
}

Result<std::string> TvPower::test(std::chrono::milliseconds pause) {
  if (auto off = switch_tv(false); !off) return failure(off.error());
  std::this_thread::sleep_for(pause);
  bool night;
  {
    std::lock_guard lock(mutex_);
    night = night_.value_or(false);
  }
  // During the night hours the TV goes back to sleep, as it was.
  if (night) return std::string("The TV switched off. It stays off until the night hours end.");
  if (auto on = switch_tv(true); !on) return failure(on.error());
  return std::string("The TV switched off and on again: it will sleep during the night hours.");
}

std::string TvPower::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace vansig::player
