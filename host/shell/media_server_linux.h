#pragma once
// Library files for <video> and <audio>. WebKit's media player fetches only http(s) and blob:
// addresses itself; a custom scheme goes straight to GStreamer, which knows no asset:// and
// fails. So media is also served on the loopback address, under a secret path, with the same
// scope and byte ranges as the asset scheme: the asset scheme's "equivalent local origin".
#include <string>

#include <libsoup/soup.h>

#include "core/web_paths.h"

namespace vansig {

class MediaServer {
 public:
  explicit MediaServer(const AssetScope& scope) : scope_(scope) {}
  ~MediaServer();
  // False when no loopback port could be opened; the asset scheme then serves everything.
  bool start();
  // "http://127.0.0.1:<port>" and that origin + "/<secret>/".
  const std::string& origin() const { return origin_; }
  const std::string& base() const { return base_; }

 private:
  static void handle(SoupServer*, SoupServerMessage*, const char* path, GHashTable*, gpointer self);

  const AssetScope& scope_;
  SoupServer* server_ = nullptr;
  std::string secret_, host_, origin_, base_;
};

}  // namespace vansig
