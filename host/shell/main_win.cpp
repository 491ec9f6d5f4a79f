// Start-up of the Windows program: one copy per data folder, the data folder, then the studio in
// a browser window in app mode, served by the loopback server. The program ends once that window's
// browser has ended and the page's last save has been answered.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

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
#include "storage/windows_text_win.h"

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

std::filesystem::path local_app_folder() {
  wchar_t* local = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)) && local && *local)
    folder = std::filesystem::path(local) / kAppIdentifier;
  CoTaskMemFree(local);
  return folder;
}

// Runs before the first command is answered; nothing here may stop the start.
void set_up(Context& ctx, const std::shared_ptr<Context>& shared, AssetScope& scope) {
  auto data = ctx.data_folder();
  scope.add(data);
  if (auto roaming = default_data_folder(); !roaming.empty()) scope.add(roaming);
  if (auto local = local_app_folder(); !local.empty()) scope.add(local);
  ctx.state->load_ahead(data, ctx.clock);
  if (ctx.cloud_origin) ctx.cloud_origin->load(data);
  sweep_stale_parts(data / "library", *ctx.clock);
  // Reads the whole project: beside the start, not in its way.
  std::thread([data, keep = shared] { sweep_unnamed_content(data, *keep->clock); }).detach();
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
  set_up(*ctx, ctx, scope);

  LoopbackSite site;
  site.find_file = find_embedded_file;
  auto cloud = ctx->cloud_origin;
  site.content_policy = [cloud](std::string_view own) {
    return studio_content_policy(own, cloud ? cloud->get() : std::string());
  };
  site.scope = &scope;
  Dispatcher* commands = dispatcher.get();
  site.run_call = [commands](Call call, std::function<void(Answer)> reply) {
    if (run_platform_command(call, reply)) return;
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
  HANDLE waits[2] = {instance.shown_event(), window->process};
  const DWORD count = window->process ? 2 : 1;
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) {
      if (!bring_studio_window_forward() && !window->process) {
        const std::wstring again = wide_of(server->origin() + "/studio/");
        ShellExecuteW(nullptr, L"open", again.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      continue;
    }
    break;  // the window's browser has ended (or the wait itself failed)
  }
  if (window->process) CloseHandle(window->process);
  wait_until_quiet(*server);
  server.reset();      // no call comes in once the server is gone
  dispatcher.reset();  // waits for running tasks before the context goes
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
