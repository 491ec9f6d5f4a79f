// Start-up of the Windows program: one copy per data folder, the data folder, then the studio in
// a browser window in app mode, served by the loopback server. The program ends once that window's
// browser has ended and the page's last save has been answered.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/data_home_win.h"
#include "app/program.h"
#include "core/cloud_origin.h"
#include "core/data_folder.h"
#include "core/dispatcher.h"
#include "core/transport_policy.h"
#include "core/version.h"
#include "loopback/app_window.h"
#include "loopback/loopback_server.h"
#include "shell/command_line_win.h"
#include "shell/embedded_files.h"
#include "shell/platform_commands_win.h"
#include "shell/single_instance_win.h"
#include "shell/window_win.h"
#include "storage/library.h"
#include "storage/library_sweep.h"
#include "storage/state_store.h"
#include "common/windows_text_win.h"
#include "update/installer_win.h"
#include "update/update_setup_win.h"

namespace vansig {

namespace {

// Once the window is gone, the program waits for the page's last save to be answered: no request
// in hand and none for this long, but never longer than the limit.
constexpr auto kQuietAfterClose = std::chrono::milliseconds(300);
constexpr auto kCloseLimit = std::chrono::seconds(5);

// A windowed program has no console of its own: the text goes to the handle it was given (a pipe,
// a file) or else to the console of the command line that started it. False when there is none.
bool write_to(DWORD which, const std::string& text) {
  HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
  }
  const std::string line = text + "\n";  // scripts read it with $(...): no carriage return
  DWORD written = 0;
  return WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
}

// Started from the Start menu there is nobody to read stderr: the user is told in a message box.
void report_start_failure(const std::string& reason) {
  const std::string text = std::string("error while running ") + kProductName;
  if (write_to(STD_ERROR_HANDLE, reason + "\n" + text)) return;
  const std::wstring body = wide_of(reason + "\n\nPlease start the program again. If this keeps happening, "
                                              "restart your computer and try once more.");
  MessageBoxW(nullptr, body.c_str(), wide_of(kProductName).c_str(), MB_OK | MB_ICONWARNING);
}

// Runs before the first command is answered; nothing here may stop the start.
void set_up(const std::shared_ptr<Context>& shared, AssetScope& scope) {
  Context& ctx = *shared;
  auto data = ctx.data_folder();
  scope.add(data);
  // The program's own folders in the user's roaming and local application data.
  for (auto* known : {&FOLDERID_RoamingAppData, &FOLDERID_LocalAppData})
    if (auto folder = known_app_folder(*known); !folder.empty()) scope.add(folder);
  ctx.state->load_ahead(data, ctx.clock);
  if (ctx.cloud_origin) ctx.cloud_origin->load(data);
  sweep_stale_parts(data / "library", *ctx.clock);
  // Reads the whole project: beside the start, not in its way.
  std::thread([data, keep = shared] { sweep_unnamed_content(data, *keep->clock); }).detach();
}

// An installed update: the window closes the way a user closes it (the page saves first), a moment
// after the page has shown that it is done; main then starts the installer. A tab of the default
// browser cannot be closed from here: the program ends without it.
class PendingUpdate : public std::enable_shared_from_this<PendingUpdate> {
 public:
  PendingUpdate() : end_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~PendingUpdate() { CloseHandle(end_); }
  HANDLE end_event() const { return end_; }

  void installed(std::filesystem::path setup, bool own_browser) {
    {
      std::lock_guard lock(mutex_);
      setup_ = std::move(setup);
    }
    std::thread([self = shared_from_this(), own_browser] {
      Sleep(1000);
      if (HWND window = find_studio_window(); own_browser && window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        Sleep(10000);  // a browser that does not close its window in time is left behind
      }
      SetEvent(self->end_);
    }).detach();
  }

  std::optional<std::filesystem::path> setup() {
    std::lock_guard lock(mutex_);
    return setup_;
  }

 private:
  HANDLE end_;
  std::mutex mutex_;
  std::optional<std::filesystem::path> setup_;
};

void start_installer(const std::filesystem::path& setup) {
  if (auto started = start_update_installer(setup); !started) {
    const std::wstring body = wide_of("The new version could not be installed: " + started.error() +
                                      ".\n\nYour shows are safe. Please try the update again later.");
    MessageBoxW(nullptr, body.c_str(), wide_of(kProductName).c_str(), MB_OK | MB_ICONWARNING);
  }
}

void wait_until_quiet(const LoopbackServer& server) {
  const auto started = std::chrono::steady_clock::now();
  while (!server.quiet_for(kQuietAfterClose) && std::chrono::steady_clock::now() - started < kCloseLimit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

int run_studio() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SingleInstance instance(configured_data_folder());
  if (!instance.first()) {
    instance.signal_first();
    return 0;
  }

  auto ctx = make_app_context();
  auto dispatcher = std::make_unique<Dispatcher>(ctx, build_command_table());
  AssetScope scope;
  set_up(ctx, scope);

  auto pending = std::make_shared<PendingUpdate>();
  WindowsShell shell;
  if (!data_folder_overridden()) shell.update = make_update_facility();

  LoopbackSite site;
  site.find_file = find_embedded_file;
  auto cloud = ctx->cloud_origin;
  site.content_policy = [cloud](std::string_view own) {
    return studio_content_policy(own, cloud ? cloud->get() : std::string());
  };
  site.scope = &scope;
  Dispatcher* commands = dispatcher.get();
  site.run_call = [commands, &shell](Call call, std::function<void(Answer)> reply) {
    if (run_platform_command(shell, call, reply)) return;
    commands->dispatch(std::move(call), std::move(reply));
  };
  auto server = std::make_unique<LoopbackServer>(std::move(site));
  if (auto started = server->start(); !started) {
    report_start_failure(started.error());
    return 1;
  }

  std::vector<std::wstring> extra;
  if (const wchar_t* args = _wgetenv(L"VANSIG_STUDIO_BROWSER_ARGS")) extra = split_command_line(args);
  std::string why;
  auto window = open_browser_window(find_app_browser(), server->open_address(), app_window_profile(ctx->data_folder()),
                                    extra, why);
  if (!window) {
    report_start_failure(why);
    return 1;
  }

  // Without a browser of its own (the default browser's tab), the program cannot know when the
  // tab closes: it keeps serving until the user signs out, and a later start opens the studio
  // again in a tab (the browser keeps the session cookie).
  const bool own_browser = window->process != nullptr;
  shell.update_installed = [pending, own_browser](std::filesystem::path setup) {
    pending->installed(std::move(setup), own_browser);
  };
  HANDLE waits[3] = {instance.shown_event(), pending->end_event(), window->process};
  const DWORD count = window->process ? 3 : 2;
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) {
      if (!bring_studio_window_forward() && !window->process) {
        const std::wstring again = wide_of(server->origin() + "/studio/");
        ShellExecuteW(nullptr, L"open", again.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      continue;
    }
    break;  // an update is in place, the window's browser has ended, or the wait itself failed
  }
  if (window->process) CloseHandle(window->process);
  wait_until_quiet(*server);
  server.reset();      // no call comes in once the server is gone
  dispatcher.reset();  // waits for running tasks before the context goes
  if (auto setup = pending->setup()) start_installer(*setup);
  return 0;
}

}  // namespace

}  // namespace vansig

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--version") {
    vansig::write_to(STD_OUTPUT_HANDLE, std::string(vansig::program_version()));
    return 0;
  }
  return vansig::run_studio();
}
