#pragma once
// Where the service keeps its media, by SHA-256: a folder (media_files.*) or an S3-compatible
// object store (s3_store.*). Either way a file appears under its name only whole and checked.
// Every call may block (disk, network): the service makes them on its blocking-work threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cloud {

class MediaStore {
 public:
  virtual ~MediaStore() = default;

  // Where the store is, for the operator's messages (never a secret).
  virtual std::string where() const = 0;
  virtual bool has(const std::string& sha256) const = 0;
  // Removes a stored file (no longer referred to by anyone); true when it was there.
  virtual bool remove(const std::string& sha256) = 0;
  // Removes what interrupted uploads left behind; uploads under way (in any process sharing the
  // store) are left alone. Answers how many went.
  virtual int clear_leftovers() = 0;

  // The marker written when the store is made: it tells a store that is really there (mounted,
  // and the one this database belongs to) from an empty one in its place.
  static constexpr const char* kMarkerName = "vansig-store";
  // The store's identity from its marker; nullopt when there is no marker. Throws when the
  // marker is there but cannot be read.
  virtual std::optional<std::string> marker() const = 0;
  // Writes the marker unless one is there already; answers the identity the marker holds.
  virtual std::string write_marker(const std::string& store_id) = 0;
  // True when the store holds anything besides uploads under way and the marker.
  virtual bool looks_used() const = 0;
  // Writes and removes a small probe: the store takes files now.
  virtual bool writable() const = 0;
  // Bytes an unprivileged writer can still put on the store's disk; nullopt when the store has
  // no such limit (an object store) or it cannot be told.
  virtual std::optional<std::uint64_t> free_bytes() const = 0;

  // One upload, hashed as it arrives.
  class Incoming {
   public:
    virtual ~Incoming() = default;
    // Throws std::system_error when the bytes cannot be kept (a full disk says so by its code).
    virtual void write(const char* data, std::size_t n) = 0;
    virtual std::uint64_t received() const = 0;
    // Checks size and hash; on a match the bytes are safely kept (not yet under their name) and
    // true is returned, else nothing of them is kept. `got` is the SHA-256 the bytes really had.
    virtual bool check(std::string& got) = 0;
    // Puts the checked bytes under their name.
    virtual void place() = 0;
    virtual void discard() = 0;
  };
  virtual std::unique_ptr<Incoming> incoming(const std::string& sha256, std::uint64_t size) = 0;

  // How a screen is given a stored file: a local file the service streams itself, or a
  // short-lived address the screen is sent to.
  struct Delivery {
    std::string path;      // a local file, when not empty
    std::string redirect;  // else the address to send the screen to
  };
  // Nullopt when the file is not there. `method` is GET or HEAD.
  virtual std::optional<Delivery> deliver(const std::string& sha256, const std::string& method) const = 0;
};

}  // namespace cloud
