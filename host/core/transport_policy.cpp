/*
 * Builds the content policy header from the fixed origins plus up to two optional ones, and
 * recognises the studio's own origin by exact comparison.
 */
#include "core/transport_policy.h"

namespace vansig {

std::string studio_content_policy(std::string_view media_origin, std::string_view cloud_origin) {
  std::string ipc(kIpcOrigin), asset(kAssetOrigin), cloud(kCloudOrigin);
  // The leading space separates sources within a directive. The asset list feeds images, media and
  // connections, so the media origin is admitted in all three.
  if (!media_origin.empty()) asset += " " + std::string(media_origin);
  if (!cloud_origin.empty()) cloud += " " + std::string(cloud_origin);
  return "default-src 'self'; "
         "img-src 'self' " + asset + " blob: data:; "
         "media-src 'self' " + asset + " blob:; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "connect-src 'self' " + ipc + " " + asset + " blob: " + cloud + " " + std::string(kMakerSiteOrigin) + " http://127.0.0.1:*; "
         "worker-src 'self' blob:; "
         "script-src 'self' 'wasm-unsafe-eval'";
}

bool is_studio_origin(std::string_view origin) { return origin == kAppOrigin; }

}  // namespace vansig
