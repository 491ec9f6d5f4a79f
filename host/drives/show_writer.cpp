#include "drives/show_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <map>
#include <set>

#include "drives/card_show.h"
#include "stage/stage.h"
#include "storage/names.h"
#include "common/sha256.h"

namespace vansig {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kAlign = 4096;
constexpr const char* kAbandonedSentence = "The show was not finished, so the card was left as it was.";

// "Slide 3 (003-long.mp4)" for a numbered slide file, else the file's name.
std::string slide_words(const std::string& name) {
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0 || digits > 4) return name;
  return "Slide " + std::to_string(std::stoul(name.substr(0, digits))) + " (" + name + ")";
}

std::uint64_t round_up(std::uint64_t bytes, std::uint64_t unit) {
  if (unit == 0) return bytes;
  return (bytes + unit - 1) / unit * unit;
}

// Ordinary messages at most once per 80 ms; forced ones always. Sending never fails the write.
class Pacer {
 public:
  explicit Pacer(const ProgressSink& sink) : sink_(sink), last_(std::chrono::steady_clock::now()) {}
  void post(const char* phase, const std::string& file, std::uint64_t done, std::uint64_t total, bool forced) {
    auto now = std::chrono::steady_clock::now();
    if (!forced && now - last_ <= std::chrono::milliseconds(80)) return;
    last_ = now;
    if (!sink_) return;
    try {
      sink_(ordered_json{{"phase", phase}, {"file", file}, {"done", done}, {"total", total}});
    } catch (...) {
    }
  }

 private:
  const ProgressSink& sink_;
  std::chrono::steady_clock::time_point last_;
};

// Aligned through the language's own aligned new: Windows' C library has no aligned_alloc.
struct FreeBuffer {
  void operator()(char* p) const { ::operator delete(p, std::align_val_t(kAlign)); }
};
using Buffer = std::unique_ptr<char, FreeBuffer>;
Buffer new_buffer() { return Buffer(static_cast<char*>(::operator new(kBlock, std::align_val_t(kAlign)))); }

// Closes a file of the seam when it goes out of scope.
class OpenFile {
 public:
  OpenFile(FileOps& ops, int fd) : ops_(ops), fd_(fd) {}
  ~OpenFile() { ops_.close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  FileOps& ops_;
  int fd_;
};

struct PlanEntry {
  std::string name;
  fs::path path;
  std::uint64_t size;
};

struct CopyRecord {
  std::string name;
  std::string sha256;
};

class Writer {
  // Files read back on a second thread beside the copy.
  struct CheckBeside {
    std::uint64_t bytes = 0;  // of all its files
    std::size_t last = 0;     // its last file's place in the order of copying
    std::future<Status> result;
    bool passed = false;
  };

 public:
  Writer(const fs::path& target, const fs::path& stage, const ShowWriterOptions& o)
      : target_(target), stage_(stage), opt_(o), ops_(o.ops ? *o.ops : system_file_ops()), pacer_(o.progress),
        buf_(new_buffer()) {}

  bool took_old_show_off() const { return took_off_; }

  Result<WriteResult> run() {
    // However the write ends, no read-back goes on beside it: the unfinished copy may be removed next.
    struct StopBeside {
      Writer& w;
      ~StopBeside() { w.stop_checks_beside(); }
    } stop_beside{*this};
    if (!buf_) return std::unexpected(std::string("out of memory"));
    if (opt_.follow) {
      for (auto& name : opt_.follow->names)
        if (auto ok = check_show_file_name(name); !ok) return std::unexpected(ok.error());
      expected_ = std::set<std::string>(opt_.follow->names.begin(), opt_.follow->names.end());
    }
    auto listed = ready_files();
    if (!listed) return std::unexpected(listed.error());
    std::vector<PlanEntry> plan = std::move(*listed);

    // What the finished stage holds: known up front even while the stage still fills.
    std::vector<std::string> names;
    if (opt_.follow) names = opt_.follow->names;
    else
      for (auto& e : plan) names.push_back(e.name);
    if (std::none_of(names.begin(), names.end(),
                     [](const std::string& n) { return n == "settings.json" || is_media_file_name(n); }))
      return std::unexpected(std::string("there is nothing to write yet"));
    auto slides = std::count_if(names.begin(), names.end(), [](const std::string& n) { return is_media_file_name(n); });
    if (static_cast<std::uint64_t>(slides) > kMaxSlides)
      return std::unexpected(std::string("A show can hold up to 500 slides. Remove some and try again."));
    expected_ = std::set<std::string>(names.begin(), names.end());
    // Before anything on the card changes: a file the card's file system cannot hold.
    if (auto r = check_file_sizes(plan); !r) return std::unexpected(r.error());

    const fs::path show = target_ / kShowFolder;
    const fs::path fresh = target_ / kNewShowFolder;
    const fs::path old = target_ / kOldShowFolder;

    // Leftovers of an interrupted write.
    if (ops_.exists(fresh)) {
      if (auto r = ops_.remove_all(fresh); !r)
        return std::unexpected("could not clear an unfinished copy: " + r.error());
    }
    if (ops_.exists(old)) (void)ops_.remove_all(old);

    // Room. A stage that still fills is copied at once only when its estimate leaves room for both
    // shows; otherwise the writer waits for the whole stage and checks as for a finished one.
    std::optional<std::uint64_t> free_at_start;
    bool streaming = false;
    if (opt_.follow && plan.size() < expected_.size()) {
      free_at_start = opt_.free_space ? opt_.free_space(target_) : std::nullopt;
      streaming = !free_at_start || *free_at_start >= estimated_footprint(plan) + kRoomMargin;
      if (!streaming) {
        auto whole = wait_for_whole_stage();
        if (!whole) return std::unexpected(whole.error());
        plan = std::move(*whole);
        if (auto r = check_file_sizes(plan); !r) return std::unexpected(r.error());
      }
    }
    if (!streaming)
      if (auto r = make_room(show, plan); !r) return std::unexpected(r.error());

    if (auto r = ops_.create_dirs(fresh); !r) return std::unexpected("could not write to this drive: " + r.error());

    std::vector<CopyRecord> copies;
    std::vector<PlanEntry> written;
    std::set<std::string> done_names;
    std::uint64_t copied = 0;
    // Copies read back so far (the first `checked`), and their bytes.
    std::size_t checked = 0;
    std::uint64_t verified = 0;
    for (;;) {
      bool arrived = false;
      for (auto& e : plan) {
        if (done_names.count(e.name)) continue;
        if (auto r = check_file_sizes({e}); !r) return std::unexpected(r.error());
        auto rec = copy_file(e, fresh / e.name, copied, progress_total(plan, copied));
        if (!rec) return std::unexpected(rec.error());
        copies.push_back(std::move(*rec));
        written.push_back(e);
        done_names.insert(e.name);
        arrived = true;
        gather_beside(fresh, copies, e.size);
        if (auto r = finished_beside_checks(); !r) return std::unexpected(r.error());
      }
      if (!opt_.follow || done_names.size() == expected_.size()) break;
      // While the studio still makes the rest, what is on the card already is read back, one file
      // a turn, so a file that arrives meanwhile waits for at most one.
      while (checked < copies.size() && beside_files_.count(checked)) ++checked;  // read back on the second thread
      if (!arrived && checked < copies.size()) {
        if (opt_.before_read_back) opt_.before_read_back();
        if (auto r = check_copy(fresh, copies[checked], verified, 0); !r) return std::unexpected(r.error());
        ++checked;
      } else if (!arrived && !opt_.follow->wait()) {
        return std::unexpected(std::string(kAbandonedSentence));
      }
      auto again = ready_files();
      if (!again) return std::unexpected(again.error());
      plan = std::move(*again);
    }
    std::uint64_t total = 0;
    for (auto& e : written) total += e.size;

    // The estimate was only an estimate: before the old show goes, the real files must fit as the
    // room check of a finished stage wants them to.
    if (streaming && free_at_start) {
      const std::uint64_t needed = footprint(written) + kRoomMargin;
      if (*free_at_start < needed && *free_at_start + existing_show_footprint(show) < needed)
        return std::unexpected(room_sentence(needed, *free_at_start));
    }
    pacer_.post("copy", "", total, total, true);
    if (opt_.before_read_back) opt_.before_read_back();

    for (; checked < copies.size(); ++checked) {
      if (beside_files_.count(checked)) continue;
      if (auto r = check_copy(fresh, copies[checked], verified, total); !r) return std::unexpected(r.error());
    }
    // Files were read back beside the copy; what is left of that is waited for here.
    for (auto& [index, check] : beside_) {
      if (!check.passed) pacer_.post("verify", copies[check.last].name, verified, total, false);
      if (auto r = settle(check); !r) return std::unexpected(r.error());
      verified += check.bytes;
      pacer_.post("verify", copies[check.last].name, verified, total, false);
    }

    // Swap: between the two renames the card has no show folder, never a mixed one.
    if (ops_.exists(show)) {
      if (auto r = ops_.rename(show, old); !r) return std::unexpected("could not replace the old show: " + r.error());
      if (auto r = ops_.rename(fresh, show); !r) {
        (void)ops_.rename(old, show);
        return std::unexpected("could not finish the copy: " + r.error());
      }
    } else if (auto r = ops_.rename(fresh, show); !r) {
      return std::unexpected("could not finish the copy: " + r.error());
    }
    // The renames reach the card before the old show goes, so a card pulled now holds one whole show.
    if (auto r = ops_.sync_dir(target_); !r)
      return std::unexpected("The card did not confirm that the new show is saved (" + r.error() +
                             "). Try again, or use another card.");
    if (ops_.exists(old)) (void)ops_.remove_all(old);

    pacer_.post("done", "", total, total, true);
    return WriteResult{written.size(), total, show};
  }

  void clean_up() {
    const fs::path fresh = target_ / kNewShowFolder;
    if (ops_.exists(fresh)) (void)ops_.remove_all(fresh);
  }

 private:
  // The stage's files to write: every regular file, or for a stage that still fills the named ones
  // that have arrived (a file is placed under its name only once it is whole).
  Result<std::vector<PlanEntry>> ready_files() {
    auto listing = ops_.list(stage_);
    if (!listing) return std::unexpected(listing.error());
    std::vector<PlanEntry> plan;
    for (auto& e : *listing)
      if (e.regular && (!opt_.follow || expected_.count(e.name)))
        plan.push_back({e.name, stage_ / e.name, e.size});
    // Large files go first: each is read back beside the files copied after it, so the last of
    // those read-backs ends well before the copy instead of after it.
    std::sort(plan.begin(), plan.end(), [this](const PlanEntry& a, const PlanEntry& b) {
      const bool large_a = reads_beside(a.size), large_b = reads_beside(b.size);
      return large_a != large_b ? large_a : a.name < b.name;
    });
    return plan;
  }

  // A file read back on a second thread while the copy goes on.
  bool reads_beside(std::uint64_t size) const {
    return opt_.card_mode && opt_.check_beside_from && size >= opt_.check_beside_from;
  }

  Result<std::vector<PlanEntry>> wait_for_whole_stage() {
    for (;;) {
      auto plan = ready_files();
      if (!plan || plan->size() == expected_.size()) return plan;
      if (!opt_.follow->wait()) return std::unexpected(std::string(kAbandonedSentence));
    }
  }

  Status check_file_sizes(const std::vector<PlanEntry>& files) const {
    if (!opt_.max_file_size) return {};
    for (auto& e : files)
      if (e.size > opt_.max_file_size)
        return std::unexpected(slide_words(e.name) + " is " + byte_words(e.size) + ", more than a card formatted as " +
                               (opt_.file_system.empty() ? std::string("this one") : opt_.file_system) +
                               " can hold in one file (" + byte_words(opt_.max_file_size) +
                               "). Use a card or stick formatted as exFAT, or a shorter video.");
    return {};
  }

  // What the files take on the card: each rounded up to whole clusters, plus one for their folder.
  std::uint64_t footprint(const std::vector<PlanEntry>& files) const {
    std::uint64_t sum = opt_.cluster;
    for (auto& e : files) sum += round_up(e.size, opt_.cluster);
    return sum;
  }

  // The arrived files as they are, the rest as the estimate says, each of those up to a cluster more.
  std::uint64_t estimated_footprint(const std::vector<PlanEntry>& arrived) const {
    std::uint64_t known = 0;
    for (auto& e : arrived) known += e.size;
    const std::uint64_t missing = expected_.size() - arrived.size();
    const std::uint64_t rest = opt_.follow->estimate > known ? opt_.follow->estimate - known : 0;
    return footprint(arrived) + rest + missing * opt_.cluster;
  }

  // The total told with progress: while the stage fills, the arrived files plus the estimate of the rest.
  std::uint64_t progress_total(const std::vector<PlanEntry>& arrived, std::uint64_t copied) const {
    std::uint64_t known = 0;
    for (auto& e : arrived) known += e.size;
    std::uint64_t total = known;
    if (opt_.follow && arrived.size() < expected_.size() && opt_.follow->estimate > known) total = opt_.follow->estimate;
    return std::max(total, copied);
  }

  std::uint64_t existing_show_footprint(const fs::path& show) {
    if (!ops_.is_dir(show)) return 0;
    std::vector<PlanEntry> old;
    if (auto entries = ops_.list(show))
      for (auto& e : *entries)
        if (e.regular) old.push_back({e.name, show / e.name, e.size});
    return footprint(old);
  }

  static std::string room_sentence(std::uint64_t needed, std::uint64_t free) {
    return "Not enough room: with " + byte_words(kRoomMargin) + " kept free for safety, the show needs " +
           byte_words(needed) + " and this drive has " + byte_words(free) + " free.";
  }

  Status make_room(const fs::path& show, const std::vector<PlanEntry>& plan) {
    if (!opt_.free_space) return {};
    auto free = opt_.free_space(target_);
    const std::uint64_t needed = footprint(plan) + kRoomMargin;
    if (!free || *free >= needed) return {};
    if (*free + existing_show_footprint(show) < needed) return std::unexpected(room_sentence(needed, *free));
    if (auto r = ops_.remove_all(show); !r) return std::unexpected(r.error());
    took_off_ = true;
    return {};
  }

  Result<CopyRecord> copy_file(const PlanEntry& e, const fs::path& dest, std::uint64_t& copied, std::uint64_t total) {
    auto in_fd = ops_.open_read(e.path, false);
    if (!in_fd) return std::unexpected(in_fd.error());
    OpenFile in(ops_, *in_fd);
    auto out_fd = ops_.create(dest);
    if (!out_fd) return std::unexpected(e.name + ": " + out_fd.error());
    OpenFile out(ops_, *out_fd);
    Sha256 sha;
    for (;;) {
      auto n = ops_.read(in.fd(), buf_.get(), kBlock);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      if (auto w = ops_.write_all(out.fd(), buf_.get(), *n); !w) return std::unexpected(e.name + ": " + w.error());
      sha.add({buf_.get(), *n});
      copied += *n;
      pacer_.post("copy", e.name, copied, total, false);
      if (given_up()) return std::unexpected(std::string(kAbandonedSentence));
    }
    if (auto s = ops_.sync(out.fd()); !s) return std::unexpected(e.name + ": " + s.error());
    return CopyRecord{e.name, sha.hex()};
  }

  // Reads the copy back and compares it with what was read from the stage. Progress is told only
  // with a `total` (0 while the copy still goes on).
  Status check_copy(const fs::path& folder, const CopyRecord& c, std::uint64_t& verified, std::uint64_t total,
                    char* buf = nullptr) {
    auto digest = read_back(folder / c.name, c.name, verified, total, buf ? buf : buf_.get());
    if (!digest && digest.error() == kAbandonedSentence) return std::unexpected(digest.error());
    if (!digest) return std::unexpected(c.name + ": could not be read back (" + digest.error() + ")");
    if (*digest != c.sha256)
      return std::unexpected(c.name +
                             " did not copy correctly. The card may be worn out or was removed; try again or use "
                             "another card.");
    return {};
  }

  // Files are read back on a second thread while the next ones are copied: the card is read and
  // written at once, which takes less time than one after the other. A large file goes alone;
  // smaller ones in runs of at least as many bytes, so no more threads run than for large files,
  // and only the last short run is left to read back after the copy. While the stage still fills,
  // small files are read back in the idle turns instead.
  void gather_beside(const fs::path& folder, const std::vector<CopyRecord>& copies, std::uint64_t size) {
    if (!opt_.card_mode || !opt_.check_beside_from) return;
    if (opt_.follow && !reads_beside(size)) return;
    run_.push_back(copies.size() - 1);
    run_bytes_ += size;
    if (run_bytes_ < opt_.check_beside_from) return;
    std::vector<CopyRecord> records;
    for (auto index : run_) records.push_back(copies[index]);
    auto& check = beside_[run_.front()];
    check.bytes = run_bytes_;
    check.last = run_.back();
    beside_files_.insert(run_.begin(), run_.end());
    run_.clear();
    run_bytes_ = 0;
    check.result = std::async(std::launch::async, [this, folder, records = std::move(records)]() -> Status {
      Buffer buf = new_buffer();
      if (!buf) return std::unexpected(std::string("out of memory"));
      if (opt_.before_read_back) opt_.before_read_back();
      for (const auto& record : records) {
        std::uint64_t read = 0;
        if (auto r = check_copy(folder, record, read, 0, buf.get()); !r) return r;
      }
      return {};
    });
  }

  // A read-back beside the copy that found a fault ends the write before more is copied.
  Status finished_beside_checks() {
    for (auto& [index, check] : beside_) {
      if (check.passed || check.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
      if (auto r = settle(check); !r) return r;
    }
    return {};
  }

  // The read-back's outcome, waited for the first time it is asked; passed once it was.
  Status settle(CheckBeside& check) {
    if (check.passed) return {};
    if (auto r = check.result.get(); !r) return r;
    check.passed = true;
    return {};
  }

  void stop_checks_beside() {
    stopping_beside_ = true;
    for (auto& [index, check] : beside_)
      if (check.result.valid()) check.result.wait();
  }

  // A long video stops within a piece once the studio has given up on the package.
  bool given_up() const { return opt_.follow && opt_.follow->abandoned && opt_.follow->abandoned(); }

  // The digest of what is really on the card; in card mode past the file cache when the system allows.
  // Progress is told within each file, so a long video does not sit at one figure while it is read.
  Result<std::string> read_back(const fs::path& file, const std::string& name, std::uint64_t& verified,
                                std::uint64_t total, char* buf) {
    const std::uint64_t start = verified;
    if (opt_.card_mode) {
      if (auto fd = ops_.open_read(file, true)) {
        OpenFile f(ops_, *fd);
        auto digest = digest_of(f.fd(), name, verified, total, true, buf);
        if (digest || verified != start) return digest;
        // The first uncached read failed: read it again through the cache, once emptied.
      }
      ops_.forget_cached(file);
    }
    auto fd = ops_.open_read(file, false);
    if (!fd) return std::unexpected(fd.error());
    OpenFile f(ops_, *fd);
    verified = start;
    return digest_of(f.fd(), name, verified, total, false, buf);
  }

  Result<std::string> digest_of(int fd, const std::string& name, std::uint64_t& verified, std::uint64_t total,
                                bool uncached, char* buf) {
    Sha256 sha;
    for (;;) {
      auto n = ops_.read(fd, buf, kBlock);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      if (stopping_beside_) return std::unexpected(std::string(kAbandonedSentence));
      sha.add({buf, *n});
      verified += *n;
      if (total) pacer_.post("verify", name, verified, total, false);
      if (given_up()) return std::unexpected(std::string(kAbandonedSentence));
      if (uncached && *n < kBlock) break;  // the end of the file
    }
    return sha.hex();
  }

  fs::path target_, stage_;
  const ShowWriterOptions& opt_;
  FileOps& ops_;
  Pacer pacer_;
  Buffer buf_;
  std::map<std::size_t, CheckBeside> beside_;  // by the place of its first file in the order of copying
  std::set<std::size_t> beside_files_;         // the places of every file read back beside
  std::vector<std::size_t> run_;               // small files copied since the last run went beside
  std::uint64_t run_bytes_ = 0;
  std::atomic<bool> stopping_beside_{false};
  std::set<std::string> expected_;
  bool took_off_ = false;
};

std::string with_full_stop(std::string text) {
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

}  // namespace

std::uint64_t max_file_size_of(const std::string& file_system) {
  std::string fs;
  for (char c : file_system) fs += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (fs == "FAT32" || fs == "FAT16" || fs == "FAT12" || fs == "FAT" || fs == "VFAT" || fs == "MSDOS") return kFatMaxFile;
  return 0;
}

std::string byte_words(std::uint64_t bytes) {
  constexpr double KB = 1024.0, MB = KB * 1024, GB = MB * 1024;
  const double b = static_cast<double>(bytes);
  char out[32];
  // Halves round upwards, as the studio's wording does.
  auto up = [](double x) { return std::floor(x + 0.5); };
  if (b < KB) std::snprintf(out, sizeof out, "%llu B", static_cast<unsigned long long>(bytes));
  else if (b < MB) std::snprintf(out, sizeof out, "%.0f KB", up(b / KB));
  else if (b < GB) {
    double tenths = up(b / MB * 10) / 10;
    if (tenths < 10) std::snprintf(out, sizeof out, "%.1f MB", tenths);
    else std::snprintf(out, sizeof out, "%.0f MB", up(b / MB));
  } else std::snprintf(out, sizeof out, "%.1f GB", up(b / GB * 10) / 10);
  return out;
}

ordered_json write_result_json(const WriteResult& r) {
  return ordered_json{{"files", r.files}, {"bytes", r.bytes}, {"folder", path_text(r.folder)}};
}

Result<WriteResult> write_show(const fs::path& target, const fs::path& stage, const ShowWriterOptions& options) {
  Writer w(target, stage, options);
  auto r = w.run();
  if (r) return r;
  w.clean_up();
  std::string message = r.error();
  if (w.took_old_show_off()) message = with_full_stop(message) + " " + kNearlyFullSentence;
  return std::unexpected(message);
}

}  // namespace vansig
