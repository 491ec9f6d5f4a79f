// Stands in for the old version of the program while an update's installer runs: notes that it
// started (started.txt beside itself), runs for three seconds, notes that it ended (ended.txt).
#include <windows.h>

#include <string>

namespace {

bool note(const std::wstring& file) {
  HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

}  // namespace

int main() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return 1;
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\') + 1);
  if (!note(folder + L"started.txt")) return 1;
  Sleep(3000);
  return note(folder + L"ended.txt") ? 0 : 1;
}
