#include "shell/command_line_win.h"

#include <windows.h>
#include <shellapi.h>

namespace vansig {

std::wstring quoted_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(argument);
  // Backslashes count only before a quote: there they are doubled, and the quote escaped.
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  return out + L"\"";
}

std::wstring command_line(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (const auto& w : words) {
    if (!line.empty()) line += L' ';
    line += quoted_argument(w);
  }
  return line;
}

std::vector<std::wstring> split_command_line(std::wstring_view text) {
  std::vector<std::wstring> words;
  // CommandLineToArgvW reads its first word as a program name (quotes without escapes), and an
  // empty line as this program's own name: a stand-in first word keeps the rest read as arguments.
  std::wstring line = L"x " + std::wstring(text);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  if (!argv) return words;
  for (int i = 1; i < count; ++i) words.emplace_back(argv[i]);
  LocalFree(argv);
  return words;
}

}  // namespace vansig
