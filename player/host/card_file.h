#pragma once
// A file of a card, opened for reading. A card is outside input: a symbolic link on it could name
// any file of this box, and a device or pipe could hang the reader, so only a plain file opens.
#include <cstddef>
#include <filesystem>

#include "core/args.h"

namespace vansig::player {

class CardFile {
 public:
  static Result<CardFile> open(const std::filesystem::path&);
  CardFile(CardFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  CardFile& operator=(CardFile&&) = delete;
  ~CardFile();
  // Up to `size` bytes; 0 at the end.
  Result<std::size_t> read(char* buffer, std::size_t size);

 private:
  explicit CardFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A card file's whole text, refused when it is longer than `max_bytes`.
Result<std::string> read_card_text(const std::filesystem::path&, std::size_t max_bytes);

}  // namespace vansig::player
