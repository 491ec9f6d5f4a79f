#include <filesystem>

#include "core/command_table.h"
#include "core/version.h"

namespace vansig {

namespace {
// Path bytes that are not valid UTF-8 become U+FFFD, so the answer is always valid JSON text.
std::string to_valid_utf8(const std::string& s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (ok && len == 2 && c < 0xC2) ok = false;
    if (ok && len == 3) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) ok = false;
    }
    if (ok && len == 4) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90) || c > 0xF4) ok = false;
    }
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}
}  // namespace

void add_app_commands(CommandTable& t) {
  t["app_info"] = {CommandKind::Direct, [](Context& ctx, Call&) -> Answer {
                     ordered_json r;
                     r["version"] = std::string(program_version());
                     r["dataDir"] = to_valid_utf8(std::filesystem::absolute(ctx.data_folder()).lexically_normal().string());
                     return answer_json(std::move(r));
                   }};
}

}  // namespace vansig
