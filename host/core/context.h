#pragma once
// The world a command handler sees. Tests hand in a temp data folder, a fake clock, fake drives.
#include <filesystem>
#include <functional>
#include <memory>

#include "core/clock.h"

namespace vansig {

class StateStore;
class StreamTable;
class VolumeProvider;
class HttpClient;
class CloudOrigin;

struct Context {
  // Resolves the data folder afresh (and creates library/ and stage/ inside).
  std::function<std::filesystem::path()> data_folder;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<StateStore> state;
  std::shared_ptr<StreamTable> streams;
  std::shared_ptr<VolumeProvider> volumes;
  std::shared_ptr<HttpClient> http;
  // The configured cloud service besides the maker's; null admits none.
  std::shared_ptr<CloudOrigin> cloud_origin;
};

// The program assembles its context from the modules (app/program.h); the core names their
// services only by these declarations.

}  // namespace vansig
