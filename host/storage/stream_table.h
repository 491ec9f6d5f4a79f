#pragma once
// Open file streams: part files written piece by piece at byte positions, in any order, under one
// lock for the whole table.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.h"
#include "core/command_table.h"
#include "common/file.h"

namespace vansig {

struct OpenStream {
  std::filesystem::path part;
  File file;
  std::string ext;  // lower case; empty when the opening name had none
};

class StreamTable {
 public:
  // Creates "tmp-<id>.part" and enters it; the id is `nanoseconds`, or the next free number.
  Result<std::string> open(const std::filesystem::path& library_dir, std::string ext, std::uint64_t nanoseconds);
  // Fails "no such stream", or with the system text (the stream stays open).
  Result<void> write(const std::string& id, std::uint64_t position, std::string_view bytes);
  // Takes the stream out of the table; none when the id is unknown.
  std::optional<OpenStream> take(const std::string& id);

 private:
  std::mutex lock_;
  std::map<std::string, OpenStream> streams_;
};

std::shared_ptr<StreamTable> make_stream_table();

// stream_open, stream_write, stream_close, stream_abort.
void add_stream_commands(CommandTable&);

}  // namespace vansig
