/*
 * Answers the calls whose names begin with "shell_" and leaves the rest to the caller by returning
 * false. File dialogs and address opening block until they are done, so each runs on a detached
 * thread that enters its own COM apartment and sends the result through its copy of the reply. Bad
 * arguments are answered at once on the calling thread, before a thread is started. Update calls
 * go to the background helpers, with the facility and the callback that the shell holds.
 */
#include "shell/platform_commands_win.h"

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <thread>
#include <vector>

#include "shell/window_win.h"
#include "common/windows_text_win.h"
#include "update/update_commands.h"

namespace vansig {

namespace {

// The dialogs and the shell's address opening are COM objects of a single-threaded apartment.
struct Apartment {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~Apartment() {
    // Only a successful CoInitializeEx may be balanced. S_FALSE, for a thread already initialized,
    // counts as success and needs its CoUninitialize too.
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

// Owns one COM reference, filled in through the address of p. A copy would release the same
// reference twice, so keep it in one place.
template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

std::string hresult_text(HRESULT hr) { return windows_error_text(static_cast<unsigned long>(hr)); }

// Empty when the item has no file system path. The shell allocates the text, so it is freed here
// once converted.
std::optional<std::string> path_of(IShellItem* item) {
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string text = utf8_of(path);
  CoTaskMemFree(path);
  return text;
}

Answer show_dialog(const DialogRequest& request) {
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // while the apartment still exists.
  Apartment apartment;
  if (FAILED(apartment.result)) return failure("The file window could not be opened: " + hresult_text(apartment.result));
  Released<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p));
  if (FAILED(hr)) return failure("The file window could not be opened: " + hresult_text(hr));
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.p->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  if (request.folder) options |= FOS_PICKFOLDERS;
  else options |= FOS_FILEMUSTEXIST | (request.multiple ? FILEOPENDIALOGOPTIONS(FOS_ALLOWMULTISELECT) : 0);
  dialog.p->SetOptions(options);
  const std::wstring title = wide_of(request.title);
  dialog.p->SetTitle(title.c_str());
  // The texts must live until the dialog has read them.
  std::vector<std::wstring> names, patterns;
  for (const auto& f : request.filters) {
    names.push_back(wide_of(f.name));
    patterns.push_back(dialog_filter_patterns(f));
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  // The specs only point into names and patterns, so both vectors must be complete first: growing
  // them could move the texts.
  for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
  if (!specs.empty()) dialog.p->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());

  hr = dialog.p->Show(find_studio_window());
  std::vector<std::string> paths;
  // Cancelling is an ordinary answer with no paths, not a failure.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return dialog_answer(paths, request.folder);
  if (FAILED(hr)) return failure("The file window could not be opened: " + hresult_text(hr));
  Released<IShellItemArray> chosen;
  if (FAILED(hr = dialog.p->GetResults(&chosen.p))) return failure("The chosen files could not be read: " + hresult_text(hr));
  DWORD count = 0;
  chosen.p->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    Released<IShellItem> item;
    // An item that cannot be read is left out, and the others are still answered.
    if (FAILED(chosen.p->GetItemAt(i, &item.p))) continue;
    if (auto p = path_of(item.p)) paths.push_back(std::move(*p));
  }
  return dialog_answer(paths, request.folder);
}

Answer open_address(const std::string& url) {
  Apartment apartment;  // ShellExecuteW may hand the address to a COM handler
  const std::wstring wide = wide_of(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The thread ends right after this call, so the launch must finish before it returns. Errors
  // come back as the answer, not in a system message box.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return failure("The address could not be opened: " + last_windows_error());
  return answer_json(nullptr);
}

}  // namespace

// Extensions "jpg" and "png" give "*.jpg;*.png"; an empty list gives "*.*".
std::wstring dialog_filter_patterns(const FileFilter& filter) {
  std::wstring patterns;
  for (const auto& ext : filter.extensions) {
    if (!patterns.empty()) patterns += L';';
    // Windows matches names without case: "*.jpg" finds "HOLIDAY.JPG".
    patterns += ext == "*" ? L"*.*" : L"*." + wide_of(ext);
  }
  return patterns.empty() ? L"*.*" : patterns;
}

// True means this function has taken on the answer, perhaps for later. On false the call is
// untouched, so the caller can still move it to the dispatcher.
bool run_platform_command(WindowsShell& shell, Call& call, const std::function<void(Answer)>& reply) {
  if (!call.name.starts_with("shell_")) return false;
  if (!call.args) {
    reply(failure("expected an argument object"));
    return true;
  }
  if (call.name == "shell_open_files" || call.name == "shell_open_folder") {
    auto request = read_dialog_request(call, call.name == "shell_open_folder");
    if (!request) {
      reply(std::unexpected(request.error()));
      return true;
    }
    // The thread outlives this function, so it owns the request and a copy of the reply and holds
    // no reference to the call.
    std::thread([request = std::move(*request), reply] { reply(show_dialog(request)); }).detach();
  } else if (call.name == "shell_open_url") {
    auto url = openable_address(call);
    if (!url) {
      reply(std::unexpected(url.error()));
      return true;
    }
    std::thread([url = std::move(*url), reply] { reply(open_address(url)); }).detach();
  } else if (call.name == "shell_notify") {
    // The studio shows its own notice in the window and does without this one.
    reply(failure("Notices from the system are not shown on Windows yet."));
  } else if (call.name == "shell_check_update") {
    check_update_in_background(shell.update, reply);
  } else if (call.name == "shell_install_update") {
    install_update_in_background(shell.update, call.progress, reply, shell.update_installed);
  } else {
    reply(failure(unknown_command(call.name)));
  }
  return true;
}

}  // namespace vansig
