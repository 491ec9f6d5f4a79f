// The per-user installation on Linux: versions beside a link, switched in one step, and the
// facility that puts a verified release there.
#include <gtest/gtest.h>

#include "update_fixtures.h"
#include "update/installer.h"
#include "update/update_facility.h"

namespace vansig {
namespace {

using namespace update_testing;

// A per-user installation whose "program" is a script that reports its version.
struct UserInstall {
  TempDir dir;
  Installation install;

  explicit UserInstall(const std::string& version) {
    install = {InstallKind::PerUser, dir.path()};
    add_version(dir / "versions" / version, version);
    fs::create_directory_symlink(fs::path("versions") / version, dir / "current");
  }
  static void add_version(const fs::path& folder, const std::string& reports) {
    fs::create_directories(folder / "bin");
    write_text(folder / "bin" / "vansig-studio", "#!/bin/sh\necho " + reports + "\n");
    fs::permissions(folder / "bin" / "vansig-studio", fs::perms::owner_all);
  }
  // A release archive as the packaging makes it: one top folder holding bin/.
  fs::path archive(const std::string& version, const std::string& reports) {
    fs::path stage = dir / ("stage-" + version) / ("vantor-redavez-studio-" + version);
    add_version(stage, reports);
    fs::path out = dir / ("release-" + version + ".tar.gz");
    run("tar -czf " + out.string() + " -C " + stage.parent_path().string() + " " + stage.filename().string());
    return out;
  }
  std::string current() { return fs::read_symlink(dir / "current").string(); }
};

TEST(Installer, SwitchesToAWorkingReleaseAndOtherwiseChangesNothing) {
  UserInstall u("1.2.4");
  EXPECT_EQ(installation_of(u.dir / "versions" / "1.2.4" / "bin" / "vansig-studio").kind, InstallKind::PerUser);
  EXPECT_EQ(installation_of("/usr/bin/vansig-studio").kind, InstallKind::System);
  EXPECT_EQ(installation_of("/home/someone/src/build/vansig-studio").kind, InstallKind::NotInstalled);

  // A release whose program reports another version, and a file that is no archive: refused.
  auto wrong = install_release(u.install, u.archive("1.3.0", "1.2.9"), "1.3.0");
  EXPECT_FALSE(wrong);
  write_text(u.dir / "junk.tar.gz", "not an archive");
  EXPECT_FALSE(install_release(u.install, u.dir / "junk.tar.gz", "1.3.0"));
  EXPECT_EQ(u.current(), "versions/1.2.4");
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(u.dir / "versions")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"1.2.4"});

  auto program = install_release(u.install, u.archive("1.3.0", "1.3.0"), "1.3.0");
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(u.current(), "versions/1.3.0");
  EXPECT_TRUE(fs::exists(*program));
  EXPECT_TRUE(fs::exists(u.dir / "versions" / "1.2.4")) << "the running version stays until it has ended";

  // The next start tidies up: only the current version and the running one are kept.
  UserInstall::add_version(u.dir / "versions" / "1.1.0", "1.1.0");
  fs::create_directories(u.dir / "versions" / ".incoming-1.4.0-1");
  remove_old_versions(u.install, u.dir / "versions" / "1.3.0" / "bin" / "vansig-studio");
  left.clear();
  for (auto& e : fs::directory_iterator(u.dir / "versions")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"1.3.0"});
}

TEST(UpdateFacility, AnInstallThatFailsKeepsTheOfferAndASystemInstallIsSentToTheSystem) {
  TestKey key;
  UserInstall u("1.2.4");
  Release r(key);
  r.publish_feed(r.feed_text("1.3.0"));
  // A download of the wrong length: the install fails and the offer stays for another try.
  r.fetcher.files[kDownloadUrl] = "damaged";
  UpdateFacility facility(r.source, std::make_unique<Forward>(r.fetcher), u.install, kRunning,
                          u.dir / "versions" / "1.2.4" / "bin" / "vansig-studio");
  EXPECT_FALSE(facility.install({})) << "nothing to install before a check";
  ASSERT_TRUE(facility.check());
  EXPECT_FALSE(facility.install({}));
  EXPECT_EQ(u.current(), "versions/1.2.4");
  EXPECT_FALSE(fs::exists(u.dir / "downloads" / "update-1.3.0.tar.gz"));
  auto again = facility.install({});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("size"), std::string::npos) << again.error();

  UpdateFacility system(r.source, std::make_unique<Forward>(r.fetcher), {InstallKind::System, {}}, kRunning, "/usr/bin/x");
  ASSERT_TRUE(system.check());
  auto told = system.install({});
  ASSERT_FALSE(told);
  EXPECT_NE(told.error().find("system's software updater"), std::string::npos);
}

}  // namespace
}  // namespace vansig
