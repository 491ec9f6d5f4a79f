#include "storage/library.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "storage/hash_behind.h"
#include "storage/names.h"

namespace vansig {

namespace {

bool usable_type(const std::optional<std::string>& ext) {
  if (!ext || ext->empty() || ext->size() > 5) return false;
  for (char c : *ext)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool exists_no_follow(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

ordered_json LibraryRecord::to_json() const {
  ordered_json r;
  r["id"] = id;
  r["file"] = path_text(file);
  r["bytes"] = bytes;
  r["name"] = name;
  r["ext"] = ext;
  return r;
}

bool is_content_name(std::string_view name) {
  constexpr std::size_t kDigits = 64;
  if (name.size() < kDigits || (name.size() > kDigits && name[kDigits] != '.')) return false;
  for (char c : name.substr(0, kDigits))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool is_part_name(std::string_view name) {
  constexpr std::string_view kTail = ".part";
  if (name.size() < kTail.size()) return false;
  auto tail = name.substr(name.size() - kTail.size());
  return std::equal(tail.begin(), tail.end(), kTail.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::filesystem::path library_folder(const std::filesystem::path& data_dir) {
  return std::filesystem::absolute(data_dir / "library").lexically_normal();
}

Result<PartFile> create_part_file(const std::filesystem::path& library_dir, std::string_view prefix,
                                  std::uint64_t number) {
  for (int attempt = 0;; ++attempt, ++number) {
    auto path = library_dir / (std::string(prefix) + std::to_string(number) + ".part");
    auto file = File::open(path, File::Mode::CreateNewRw);
    if (file) return PartFile{path, number, std::move(*file)};
    if (file.error().number != EEXIST || attempt >= 1000) return std::unexpected(file.error().text);
  }
}

Result<std::filesystem::path> settle_part_file(const std::filesystem::path& part,
                                               const std::filesystem::path& final_path) {
  // The same content under its name already: keep that file, never write into it. It counts as
  // fresh again, so the sweep of unnamed files leaves it to the entry about to name it.
  if (exists_no_follow(final_path)) {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    std::filesystem::last_write_time(final_path, std::filesystem::file_time_type::clock::now(), ec);
    return final_path;
  }
  if (auto renamed = replace_file(part, final_path); !renamed) {
    // An equal import settled the same name meanwhile (Windows refuses to replace a file that is
    // being replaced or read): the name is its content's hash, so that file is this one.
    if (!exists_no_follow(final_path)) return std::unexpected(renamed.error());
    std::error_code ec;
    std::filesystem::remove(part, ec);
    return final_path;
  }
  (void)sync_folder(final_path.parent_path());
  return final_path;
}

Result<LibraryRecord> import_file(const std::filesystem::path& library_dir, std::string_view source,
                                  const Clock& clock) {
  const std::string name = path_text(last_part(source, kBackslashSeparates).value_or(""));
  const auto ext = lowercase_extension(name);
  if (!usable_type(ext)) return std::unexpected(name + ": not a file type Studio can use");
  auto fail = [&name](const std::string& text) { return std::unexpected(name + ": " + text); };

  auto input = File::open(path_of_text(source), File::Mode::Read);
  if (!input) return fail(input.error().text);
  auto part = create_part_file(library_dir, "import-", nanoseconds_since_1970(clock.now()));
  if (!part) return fail(part.error());

  // The copy runs inside the system where it can; the hash follows on a thread of its own,
  // reading back what the part file holds; the disk writes behind both, and the one flush at the
  // end overlaps the hash's last pieces. So the import costs about what the durable copy does.
  HashBehind digest(part->file, kHashPieceBytes);

  // From here on a failure takes the part file away: nothing half-copied stays behind.
  auto drop_part = [&part, &digest](const std::string& text) {
    digest.stop();
    part->file = File();
    std::error_code ec;
    std::filesystem::remove(part->path, ec);
    return text;
  };

  std::unique_ptr<char[]> buffer(new char[kCopyPieceBytes]);  // only where the system cannot copy
  std::uint64_t size = 0;
  for (;;) {
    auto n = input->copy_to(part->file, kImportPieceBytes, {buffer.get(), kCopyPieceBytes});
    if (!n) return fail(drop_part(n.error()));
    if (*n == 0) break;
    part->file.start_writeback(size, *n);
    size += *n;
    digest.written(size);
  }
  (void)input->close();
  if (auto s = part->file.sync(); !s) return fail(drop_part(s.error()));
  auto id = digest.hex();
  if (!id) return fail(drop_part(id.error()));
  if (auto c = part->file.close(); !c) return fail(drop_part(c.error()));

  LibraryRecord record;
  record.id = std::move(*id);
  record.file = library_dir / (record.id + "." + *ext);
  record.bytes = size;
  record.name = name;
  record.ext = *ext;
  if (auto settled = settle_part_file(part->path, record.file); !settled) return std::unexpected(settled.error());
  return record;
}

void sweep_stale_parts(const std::filesystem::path& library_dir, const Clock& clock) {
  constexpr auto kStaleAfter = std::chrono::hours(6);
  const auto now = clock.now();
  std::error_code ec;
  std::filesystem::directory_iterator it(library_dir, ec);
  if (ec) return;
  for (const auto& entry : it) {
    std::error_code entry_ec;
    auto written = entry.last_write_time(entry_ec);
    if (entry_ec) continue;
    auto when = std::chrono::file_clock::to_sys(written);
    if (when > now || now - when <= kStaleAfter) continue;
    if (!path_text(entry.path().filename()).ends_with(".part")) continue;
    std::filesystem::remove(entry.path(), entry_ec);
  }
}

}  // namespace vansig
