// Build tool: turns every file under the studio's dist folder into one C++ source that holds
// its path, content type and bytes, so the program never reads the source tree at run time.
// Usage: embed_studio DIST_DIR OUTPUT.cpp
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/web_paths.h"

namespace fs = std::filesystem;

namespace {

std::string literal(const std::string& bytes) {
  // Octal escapes are at most three digits, so a following digit can never join one.
  std::string out = "\"";
  std::size_t line = 0;
  for (unsigned char c : bytes) {
    if (line >= 200) {
      out += "\"\n\"";
      line = 0;
    }
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += static_cast<char>(c);
      line += 2;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++line;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
      line += 4;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_studio DIST_DIR OUTPUT.cpp\n";
    return 2;
  }
  fs::path dist = argv[1], output = argv[2];
  if (!fs::is_regular_file(dist / "index.html")) {
    std::cerr << "embed_studio: " << dist << " holds no index.html; build the studio first "
                 "(cd studio && npx vite build)\n";
    return 1;
  }
  std::vector<fs::path> files;
  for (auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file()) files.push_back(e.path());
  std::ranges::sort(files);

  std::ostringstream src;
  src << "// Made by embed_studio from the studio's dist folder. Do not edit.\n"
         "#include \"shell/embedded_files.h\"\n\nnamespace vansig {\nnamespace {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    src << "constexpr char kData" << i << "[] =\n" << literal(bytes) << ";\n";
  }
  src << "constexpr EmbeddedFile kFiles[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string rel = fs::relative(files[i], dist).generic_string();
    auto size = fs::file_size(files[i]);
    src << "  {" << literal(rel) << ", " << literal(vansig::web_content_type(rel)) << ", kData" << i
        << ", " << size << "u},\n";
  }
  src << "};\n}  // namespace\n\nstd::span<const EmbeddedFile> embedded_files() { return kFiles; }\n\n"
         "}  // namespace vansig\n";

  // Rewrite only on change, so an unchanged dist compiles nothing again.
  std::string text = src.str();
  if (fs::exists(output)) {
    std::ifstream old(output, std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (before == text) return 0;
  }
  std::ofstream(output, std::ios::binary) << text;
  return 0;
}
