// Stands in for the programs of the update tests, writing notes beside itself (each written aside,
// then renamed, so that a test never reads half of one):
//   (any arguments)    the maker's installer, or the new version it starts: notes the command line
//                      it was started with in ran.txt, and ends
//   --running-old      the old version, still running while the installer starts: notes
//                      started.txt, runs for three seconds, notes ended.txt
#include <windows.h>

#include <string>

namespace {

std::wstring own_folder() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return {};
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder;
}

bool note(const std::wstring& file, const std::wstring& text) {
  const std::wstring part = file + L".part";
  HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &wrote, nullptr);
  CloseHandle(f);
  return MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring folder = own_folder();
  if (folder.empty()) return 1;
  if (argc == 2 && std::wstring(argv[1]) == L"--running-old") {
    if (!note(folder + L"started.txt", L"")) return 1;
    Sleep(3000);
    return note(folder + L"ended.txt", L"") ? 0 : 1;
  }
  return note(folder + L"ran.txt", GetCommandLineW()) ? 0 : 1;
}
