#pragma once
// Windows passes a program one command-line string: the arguments are quoted into it the way
// CommandLineToArgvW (and every C runtime) reads them back.
#include <string>
#include <string_view>
#include <vector>

namespace vansig {

// One argument, quoted only when it has to be.
std::wstring quoted_argument(std::wstring_view argument);

// The program and its arguments as one command line.
std::wstring command_line(const std::vector<std::wstring>& words);

// A command line split into its words, as the program it starts would read them (for the
// browser arguments a test hands in).
std::vector<std::wstring> split_command_line(std::wstring_view text);

}  // namespace vansig
