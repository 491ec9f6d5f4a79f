#pragma once
// The one cloud service, besides the maker's and this computer, that the studio may reach: the
// origin of the document's `prefs.cloudBase` when it names a service over https. The content
// policy and the upload check admit it; nothing else is added.
//
// The page's content policy is fixed when its document loads, before the saved shows are read, so
// the origin is also kept in a small file of its own in the data folder and read from there at start.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace vansig {

// "https://host" or "https://host:port" (host in small letters, port 443 left out) for an https base
// address with a plain host name or IPv4 address; "" for anything else (empty, http, user names,
// odd characters). The maker's own service answers "" as well: it is always admitted.
std::string cloud_origin_of(std::string_view base);

class CloudOrigin {
 public:
  // At start: the origin the last saved document named.
  void load(const std::filesystem::path& data_dir);
  // After the document is saved or loaded: takes its `prefs.cloudBase` (a document that cannot be
  // read changes nothing) and keeps the file in step.
  void note_document(std::string_view json, const std::filesystem::path& data_dir);
  std::string get() const;

 private:
  mutable std::mutex mutex_;
  std::string origin_;
};

inline constexpr const char* kCloudOriginFile = "cloud-origin.txt";

}  // namespace vansig
