#include "storage/state_store.h"

#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/file.h"
#include "storage/names.h"

namespace vansig {

namespace {

constexpr const char* kStateFile = "studio.json";
constexpr const char* kTempFile = "studio.json.tmp";
constexpr const char* kBackupFile = "studio.json.bak";
constexpr const char* kBackupTempFile = "studio.json.bak.tmp";
constexpr int kReadTries = 6;

struct Missing {};
struct Unreadable {
  std::string reason;  // the system's text of the last failed read, or "damaged"
};
using ReadOutcome = std::variant<Missing, Unreadable, std::string>;

bool parses(std::string_view text) { return nlohmann::json::accept(text); }

bool has_metadata(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

// A state file that another program holds open for a moment is still read within the tries.
ReadOutcome read_state_file(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  if (!has_metadata(path)) return Missing{};
  std::string reason;
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    auto text = read_whole_file(path);
    if (text && is_valid_utf8(*text)) {
      if (!parses(*text)) return Unreadable{"damaged"};
      return std::move(*text);
    }
    reason = text ? "the file is not valid UTF-8 text" : text.error();
    std::this_thread::sleep_for(wait);
  }
  return Unreadable{reason};
}

std::string load_failure(const std::string& reason) {
  return "Studio could not open your shows (" + reason +
         "). Nothing was changed. Close Studio, wait a moment and open it again.";
}

// The backup is written under its own temporary name and renamed, so it is never seen half-written,
// and only a state file that parses becomes the backup: a damaged one is already kept in its
// damaged copy, and must not replace the last good state.
void back_up(const std::filesystem::path& dir) {
  auto text = read_whole_file(dir / kStateFile);
  if (!text || !parses(*text)) return;
  if (!write_file_synced(dir / kBackupTempFile, *text)) return;
  if (!replace_file(dir / kBackupTempFile, dir / kBackupFile)) return;
  (void)sync_folder(dir);
}

std::string parse_fault(std::string_view text) {
  if (parses(text)) return {};
  try {
    auto ignored = nlohmann::json::parse(text);
    return "not JSON";
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    // Drop the reader's "[json.exception.parse_error.101] " tag; the rest names line and column.
    if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string::npos)
      what.erase(0, close + 2);
    return what.empty() ? std::string("not JSON") : what;
  }
}

}  // namespace

std::shared_ptr<StateStore> make_state_store() { return std::make_shared<StateStore>(); }

void StateStore::load_ahead(const std::filesystem::path& data_dir, std::shared_ptr<const Clock> clock) {
  std::lock_guard lock(ahead_mutex_);
  ahead_dir_ = data_dir;
  ahead_ = std::async(std::launch::async, [this, data_dir, clock] { return load_state(data_dir, *this, *clock); });
}

std::optional<Result<LoadAnswer>> StateStore::take_loaded_ahead(const std::filesystem::path& data_dir) {
  std::optional<std::future<Result<LoadAnswer>>> ahead;
  std::filesystem::path read_from;
  {
    std::lock_guard lock(ahead_mutex_);
    ahead.swap(ahead_);
    read_from = ahead_dir_;
  }
  if (!ahead) return std::nullopt;
  auto answer = ahead->get();
  if (read_from != data_dir) return std::nullopt;  // the data folder moved meanwhile: read afresh
  return answer;
}

Result<LoadAnswer> load_state(const std::filesystem::path& dir, const StateStore& store, const Clock& clock) {
  const auto wait = store.read_retry_wait;
  ReadOutcome state = read_state_file(dir / kStateFile, wait);
  if (auto* text = std::get_if<std::string>(&state)) return LoadAnswer{std::move(*text), false};

  if (std::holds_alternative<Missing>(state)) {
    ReadOutcome backup = read_state_file(dir / kBackupFile, wait);
    if (auto* text = std::get_if<std::string>(&backup)) return LoadAnswer{std::move(*text), true};
    return LoadAnswer{std::nullopt, false};
  }

  const std::string reason = std::get<Unreadable>(state).reason;
  auto damaged = dir / ("studio.damaged-" + std::to_string(seconds_since_1970(clock.now())) + ".json");
  // Copied by hand: MinGW's std::filesystem::copy_file takes any two files for the same one
  // (Windows gives no inode numbers) and refuses to overwrite.
  auto bytes = read_whole_file(dir / kStateFile);
  const bool set_aside = bytes && write_file_synced(damaged, *bytes).has_value();

  ReadOutcome backup = read_state_file(dir / kBackupFile, wait);
  if (set_aside && reason == "damaged") {
    if (auto* text = std::get_if<std::string>(&backup)) return LoadAnswer{std::move(*text), true};
    return LoadAnswer{std::nullopt, true};
  }
  return std::unexpected(load_failure(reason));
}

Result<void> save_state(const std::function<std::filesystem::path()>& data_folder, StateStore& store,
                        std::string_view text) {
  if (auto fault = parse_fault(text); !fault.empty())
    return std::unexpected("refusing to save a broken project: " + fault);
  const auto dir = data_folder();

  if (auto written = write_file_synced(dir / kTempFile, text); !written) return written;

  if (has_metadata(dir / kStateFile) && !store.backed_up.exchange(true)) back_up(dir);

  if (auto renamed = replace_file(dir / kTempFile, dir / kStateFile); !renamed) return renamed;
  // The new state is in place; a folder that cannot be flushed does not undo that.
  (void)sync_folder(dir);
  return {};
}

}  // namespace vansig
