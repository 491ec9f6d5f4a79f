/*
 * Turns a path into an open descriptor, checks what was really opened, and reads it in chunks up
 * to a limit. The check asks the descriptor, not the path, so swapping the file afterwards changes
 * nothing.
 */
#include "player/host/card_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/system_text.h"
#include "common/file.h"

namespace vansig::player {

Result<CardFile> CardFile::open(const std::filesystem::path& path) {
  int fd;
  // O_NONBLOCK keeps a pipe without a writer from blocking here, before its type can be checked.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(errno == ELOOP ? std::string("it is a link, not a file") : system_text(errno));
  // Owned from here on, so the failed checks below close the descriptor too.
  CardFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(system_text(errno));
  if (!S_ISREG(st.st_mode)) return failure("it is not a plain file");
  return file;
}

CardFile::~CardFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> CardFile::read(char* buffer, std::size_t size) { return read_descriptor(fd_, buffer, size); }

Result<std::string> read_card_text(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = CardFile::open(path);
  if (!file) return failure(file.error());
  std::string text;
  char buffer[65536];
  while (true) {
    auto n = file->read(buffer, sizeof buffer);
    if (!n) return failure(n.error());
    if (*n == 0) return text;
    // Tested before appending: a text of exactly max_bytes still passes.
    if (text.size() + *n > max_bytes) return failure("it is too long");
    text.append(buffer, *n);
  }
}

}  // namespace vansig::player
