#pragma once
// The service's media kept in the object-store stand-in rather than in its own folder, for the
// player's tests and its end-to-end runs alike.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud_service.h"

namespace vansig::player::testing {

#ifdef VANSIG_S3_STANDIN
// The stand-in on 127.0.0.1 and the file that tells the service where it is and how to sign.
class ObjectStoreMedia {
 public:
  ObjectStoreMedia();
  ~ObjectStoreMedia();
  ObjectStoreMedia(const ObjectStoreMedia&) = delete;
  ObjectStoreMedia& operator=(const ObjectStoreMedia&) = delete;

  // What the service is started with to keep its media there.
  std::vector<std::string> service_args() const;
  std::string endpoint() const { return objects_.endpoint(); }

 private:
  std::filesystem::path config_;
  ObjectStoreStandIn objects_;
};

// A fixture `Base` (one that starts the service with its `service_args()`) whose service keeps
// its media in the stand-in, up before the service starts and down after it stops.
template <class Base>
class WithObjectStoreMedia : public Base {
 protected:
  void SetUp() override {
    objects = std::make_unique<ObjectStoreMedia>();
    Base::SetUp();
  }
  void TearDown() override {
    Base::TearDown();
    objects.reset();
  }
  std::vector<std::string> service_args() override { return objects->service_args(); }

  std::unique_ptr<ObjectStoreMedia> objects;
};
#endif

}  // namespace vansig::player::testing
