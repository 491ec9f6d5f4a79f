/*
 * Checks and digests behind the stage commands: a stage identifier is turned into an existing
 * folder, a file name is accepted or refused, and contents are hashed. Placing a file calls for
 * the name check before the letter-case check, as the second takes the name as given and looks
 * only for clashes. Nothing here writes to a stage or keeps state between calls.
 */
#include "stage/stage.h"

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "storage/file.h"
#include "storage/sha256.h"

namespace vansig {

namespace {

constexpr std::size_t kDigestBlock = 1 << 20;

}  // namespace

std::string sha256_of_bytes(std::string_view bytes) {
  Sha256 h;
  h.add(bytes);
  return h.hex();
}

Result<std::filesystem::path> find_stage(Context& ctx, std::string_view stage_id) {
  const std::filesystem::path data = ctx.data_folder();
  if (!is_usable_file_name(stage_id)) return std::unexpected("not a usable file name: " + std::string(stage_id));
  std::filesystem::path stage = data / "stage" / std::string(stage_id);
  std::error_code ec;
  // False both for a missing folder and for one that cannot be examined, so both get the same
  // sentence.
  if (!std::filesystem::is_directory(stage, ec))
    return std::unexpected(std::string("this publish was already cleaned up; start it again"));
  return stage;
}

Result<std::string> check_show_file_name(std::string name) {
  if (!is_usable_file_name(name)) return std::unexpected("not a usable file name: " + name);
  // The two fixed names must match letter for letter; only media extensions are matched in any
  // case.
  if (name == "README.txt" || name == "settings.json" || is_media_file_name(name)) return name;
  return std::unexpected(name + " does not belong in a show");
}

bool is_media_file_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::string_view kMedia[] = {"jpg", "jpeg", "png", "webp", "mp4", "m4v", "webm"};
  for (auto m : kMedia)
    if (ext == m) return true;
  return false;
}

Result<void> check_no_case_twin(const std::filesystem::path& stage, const std::string& name) {
  auto folded = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string wanted = folded(name);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(stage, ec)) {
    const std::string other = entry.path().filename().string();
    // The same spelling is no clash, so a file can be placed again under its own name. With
    // Cat.JPG in the stage, cat.jpg is refused.
    if (other != name && folded(other) == wanted)
      return std::unexpected(name + " and " + other +
                             " differ only in letter case, and a card would keep only one of them. Give one of the "
                             "slides another name.");
  }
  if (ec) return std::unexpected(ec.message());
  return {};
}

Result<FileDigest> file_digest(const std::filesystem::path& path) {
  auto f = File::open(path, File::Mode::Read);
  if (!f) return std::unexpected(f.error().text);
  std::vector<char> block(kDigestBlock);
  Sha256 h;
  std::uint64_t total = 0;
  for (;;) {
    auto n = f->read(block.data(), block.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    h.add({block.data(), *n});
    // Counted from what was read, so the size belongs to the same bytes as the digest even if the
    // file changes meanwhile.
    total += *n;
  }
  return FileDigest{h.hex(), total};
}

}  // namespace vansig
