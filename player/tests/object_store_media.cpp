#include "object_store_media.h"

#include <unistd.h>

namespace vansig::player::testing {

#ifdef VANSIG_S3_STANDIN
// Named for the process, so that test programs running at the same time keep apart.
ObjectStoreMedia::ObjectStoreMedia()
    : config_(std::filesystem::temp_directory_path() / ("player-s3-" + std::to_string(::getpid()) + ".conf")),
      objects_(config_) {}

ObjectStoreMedia::~ObjectStoreMedia() {
  std::error_code ignored;
  std::filesystem::remove(config_, ignored);
}

std::vector<std::string> ObjectStoreMedia::service_args() const {
  return {"--media", "s3://vansig-test/media", "--media-config", config_.string()};
}
#endif

}  // namespace vansig::player::testing
