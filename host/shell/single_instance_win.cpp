#include "shell/single_instance_win.h"

#include <cstdint>

#include "core/data_folder.h"
#include "common/windows_text_win.h"

namespace vansig {

std::wstring SingleInstance::name_for(const std::filesystem::path& data_folder) {
  // Windows compares paths without case, in every alphabet; object names may not hold a
  // backslash, so the folder goes in as a hash (FNV-1a, the same in every build).
  std::wstring folder = std::filesystem::absolute(data_folder).lexically_normal().wstring();
  if (!folder.empty()) CharLowerBuffW(folder.data(), static_cast<DWORD>(folder.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : folder) {
    hash ^= static_cast<std::uint64_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t hex[17];
  swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return L"Local\\" + wide_of(kAppIdentifier) + L"-" + hex;
}

SingleInstance::SingleInstance(const std::filesystem::path& data_folder) : name_(name_for(data_folder)) {
  mutex_ = CreateMutexW(nullptr, FALSE, name_.c_str());
  first_ = !(mutex_ && GetLastError() == ERROR_ALREADY_EXISTS);
  // Auto-reset: each later start brings the window forward once.
  if (first_) event_ = CreateEventW(nullptr, FALSE, FALSE, (name_ + L"-show").c_str());
}

SingleInstance::~SingleInstance() {
  if (event_) CloseHandle(event_);
  if (mutex_) CloseHandle(mutex_);
}

bool SingleInstance::signal_first() const {
  // Only the program the user just started may take the focus; it hands that right on.
  AllowSetForegroundWindow(ASFW_ANY);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name_ + L"-show").c_str());
  if (!event) return false;
  const bool sent = SetEvent(event) != 0;
  CloseHandle(event);
  return sent;
}

}  // namespace vansig
