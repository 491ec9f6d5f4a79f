#pragma once
// Shared test scaffolding: a temp data folder and calls built in one line.
#include <filesystem>
#include <random>
#include <string>

#include "app/program.h"
#include "core/call.h"

namespace vansig::testing {

// A fresh folder under the system temp folder, removed when the test ends.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("vansig-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

 private:
  std::filesystem::path path_;
};

inline Call json_call(std::string name, json args = json::object()) {
  Call c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

inline Call raw_call(std::string name, std::string body, std::map<std::string, std::string> headers = {}) {
  Call c;
  c.name = std::move(name);
  c.body = std::move(body);
  c.headers = std::move(headers);
  return c;
}

}  // namespace vansig::testing
