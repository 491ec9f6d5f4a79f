// Prints every command name the program answers, one a line, sorted: the dispatcher's table and
// the shell's own facilities. The build writes it to host-commands.txt for the studio's tests.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "shell/platform_commands_linux.h"

int main() {
  std::vector<std::string> names;
  for (const auto& [name, command] : vansig::build_command_table()) names.push_back(name);
  for (auto name : vansig::platform_command_names()) names.emplace_back(name);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) std::printf("%s\n", name.c_str());
  return 0;
}
