/*
 * Frees space in the library folder by comparing its listing with the names found in the stored
 * project. The project text is streamed through a SAX handler that gathers lower-case names and
 * notes the two required top-level members. The folder is walked only after that has succeeded, so
 * an unreadable or foreign document deletes nothing. A file must then pass the name, reference,
 * type and age tests in turn, and a failed query about it keeps it.
 */
#include "storage/library_sweep.h"

#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "common/file.h"
#include "storage/library.h"
#include "storage/names.h"

namespace vansig {

namespace {

constexpr auto kUntouchedFor = std::chrono::hours(24);

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Every key and every string's last path part, in lower case: whatever names a file anywhere in the
// project keeps it, not only an entry's `file` and `poster`. Read as a stream, so a large project is
// never held twice.
class NamesInProject : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::unordered_set<std::string> names;
  bool has_library = false, has_shows = false;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& s) override {
    // Backslashes separate on every platform here, so "C:\Pics\A.JPG" is kept as "a.jpg" on Linux
    // too.
    if (auto last = last_part(s, true)) names.insert(lower(*last));
    return value();
  }
  bool start_object(std::size_t) override {
    // Depth is 1 directly inside the outermost object, so a "library" nested deeper does not
    // count.
    if (depth_ == 1 && key_ == "library") has_library = true;
    return open();
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && key_ == "shows") has_shows = true;
    return open();
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    names.insert(lower(k));
    key_ = depth_ == 1 ? k : std::string();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Returning false stops the parse, and sax_parse then reports failure.
  bool value() const { return depth_ > 0; }  // a project is an object, not a lone value
  bool open() {
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  std::string key_;
};

}  // namespace

std::uintmax_t sweep_unnamed_content(const std::filesystem::path& data_dir, const Clock& clock) {
  auto text = read_whole_file(data_dir / "studio.json");
  if (!text) return 0;
  NamesInProject project;
  if (!nlohmann::json::sax_parse(*text, &project) || !project.has_library || !project.has_shows) return 0;
  // The names are copies, so the text can go before the walk; clear() alone would keep its memory.
  text->clear();
  text->shrink_to_fit();

  const auto now = clock.now();
  std::uintmax_t freed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(library_folder(data_dir), ec);
  if (ec) return 0;
  for (const auto& entry : it) {
    const std::string name = path_text(entry.path().filename());
    // 64 + 1 + at least 1 makes 66, so a file stored under its bare digest is left alone.
    if (!is_content_name(name) || name.size() < 66) continue;  // the digits, a dot and an extension
    const std::string lowered = lower(name);
    // The second lookup keeps "<digest>.jpg" when the project mentions only the digest, as in a
    // record's id.
    if (project.names.contains(lowered) || project.names.contains(lowered.substr(0, 64))) continue;
    std::error_code entry_ec;
    if (!entry.is_regular_file(entry_ec) || entry.is_symlink(entry_ec) || entry_ec) continue;
    auto written = std::chrono::file_clock::to_sys(entry.last_write_time(entry_ec));
    // A write time in the future also keeps the file; an age of exactly 24 hours no longer does.
    if (entry_ec || written > now || now - written < kUntouchedFor) continue;
    auto size = entry.file_size(entry_ec);
    if (entry_ec) continue;
    if (std::filesystem::remove(entry.path(), entry_ec) && !entry_ec) freed += size;
  }
  return freed;
}

}  // namespace vansig
