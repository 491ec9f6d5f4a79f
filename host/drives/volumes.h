#pragma once
#include <memory>

namespace vansig {

// The machine's volumes; one implementation per platform (volumes_linux.cpp, volumes_win.cpp).
class VolumeProvider {
 public:
  virtual ~VolumeProvider() = default;
};

std::shared_ptr<VolumeProvider> make_platform_volumes();

}  // namespace vansig
