/*
 * Turns an error code into a sentence, looking in winhttp.dll for codes in WinHTTP's range and
 * passing other codes to windows_error_text.
 */
#include "publish/winhttp_error_win.h"

#include <winhttp.h>

#include "common/windows_text_win.h"

namespace vansig {

std::string winhttp_error_text(DWORD code) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* text = nullptr;
    // FormatMessageW allocates the buffer here, hence the cast of &text and the LocalFree after
    // copying. Inserts are ignored because no arguments are given for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) words.pop_back();
    if (!words.empty()) return utf8_of(words);
    return "internet error " + std::to_string(code);
  }
  return windows_error_text(code);
}

}  // namespace vansig
