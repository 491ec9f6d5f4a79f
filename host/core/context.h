#pragma once
// The world a command handler sees. Tests hand in a temp data folder, a fake clock, fake drives.
#include <filesystem>
#include <functional>
#include <memory>

#include "core/clock.h"

namespace vansig {

class StateStore;      // storage/state_store.h
class StreamTable;     // storage/stream_table.h
class VolumeProvider;  // drives/volumes.h
class HttpClient;      // publish/http_client.h

struct Context {
  // Resolves the data folder afresh (and creates library/ and stage/ inside).
  std::function<std::filesystem::path()> data_folder;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<StateStore> state;
  std::shared_ptr<StreamTable> streams;
  std::shared_ptr<VolumeProvider> volumes;
  std::shared_ptr<HttpClient> http;
};

// The program's own context: the real environment, clock, drives and network.
std::shared_ptr<Context> make_app_context();

// A context over a fixed data folder, for tests; other services are the real ones unless replaced.
std::shared_ptr<Context> make_context_for(const std::filesystem::path& data_dir,
                                          std::shared_ptr<const Clock> clock = nullptr);

}  // namespace vansig
