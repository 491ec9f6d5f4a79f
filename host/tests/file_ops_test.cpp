#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "drives/file_ops.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

// The stage is listed while the studio still places files in it: a file written under a hidden name
// and renamed into place must never make the listing fail.
TEST(SystemFileOps, ListingAFolderWhoseFilesAreBeingPlacedNeverFails) {
  TempDir dir;
  std::atomic<bool> done{false};
  std::thread placer([&] {
    for (int i = 0; !done; ++i) {
      const fs::path temp = dir / (".f" + std::to_string(i) + ".jpg.placing");
      std::ofstream(temp) << "picture";
      fs::rename(temp, dir / ("f" + std::to_string(i % 50) + ".jpg"));
    }
  });
  int failures = 0;
  std::string last;
  for (int round = 0; round < 3000; ++round) {
    auto listed = system_file_ops().list(dir.path());
    if (!listed) {
      ++failures;
      last = listed.error();
    }
  }
  done = true;
  placer.join();
  EXPECT_EQ(failures, 0) << last;
}
