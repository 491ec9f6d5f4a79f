// Start-up of the Windows program: the version query, then the studio in its window.
#include <cstdio>
#include <string>

#include <windows.h>

#include "core/version.h"

namespace {

// A windowed program has no console of its own: the answer goes to the handle it was given (a
// pipe, a file) or else to the console of the command line that started it.
void print_line(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
  }
  std::string line = text + "\n";  // scripts read it with $(...): no carriage return
  DWORD written = 0;
  WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--version") {
    print_line(std::string(vansig::program_version()));
    return 0;
  }
  return 1;
}
