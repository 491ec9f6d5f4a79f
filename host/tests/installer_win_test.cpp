// The update on Windows: the feed's Windows entry, the verified installer kept beside the program,
// and started silently; a download that fails a check is refused and nothing is run.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "update/installer.h"
#include "update/installer_win.h"
#include "update/update_commands.h"
#include "update/update_facility.h"
#include "update/update_source.h"
#include "update_fixtures.h"

namespace vansig {
namespace {

using namespace update_testing;

constexpr const char* kSetupUrl = "https://updates.test/studio/vantor-redavez-studio_1.3.0_windows_x64-setup.exe";
constexpr const char* kLinuxUrl = "https://updates.test/studio/vantor-redavez-studio-1.3.0-linux-x86_64.tar.gz";

// The stand-in installer (host/tests/helpers/stand_in_program_win.cpp), built beside this program.
fs::path fake_installer() {
  // The returned length leaves out the terminating null, so the string takes exactly n characters.
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, n)).parent_path() / "stand_in_program.exe";
}

// A program folder as the installer leaves it, and a feed offering 1.3.0 for Linux and Windows.
struct WindowsRelease {
  // Held by reference: the key must outlive the release, and one key can sign several releases.
  TestKey& key;
  TempDir root;
  FakeFetcher fetcher;
  // The bytes of a real executable, because one test starts the copy that the update keeps.
  std::string setup = read_text(fake_installer());
  UpdateSource source;

  explicit WindowsRelease(TestKey& k) : key(k) {
    // Both files are needed for installation_of to see a per-user installation; removing the
    // uninstaller turns it into NotInstalled.
    write_text(root / "vansig-studio.exe", "the running program");
    write_text(root / "uninstall.exe", "its uninstaller");
    source.feed_url = kFeedUrl;
    source.key = key.public_key;
    source.platform = update_platform();
    fetcher.files[kSetupUrl] = setup;
    fetcher.files[std::string(kSetupUrl) + ".minisig"] = key.sign(setup);
    fetcher.files[kLinuxUrl] = "not for this system";
    fetcher.files[std::string(kLinuxUrl) + ".minisig"] = key.sign("not for this system");
  }
  // Must run before a facility checks for updates. Size and checksum come from setup, not from the
  // fetcher's copy, so a download changed afterwards no longer matches the feed.
  void publish(std::optional<std::string> sha = std::nullopt) {
    const json feed = {
        {"product", "com.vantorsignage.studio"},
        {"version", "1.3.0"},
        {"notes", ""},
        {"downloads",
         {{"linux-x86_64", {{"url", kLinuxUrl}, {"size", 19}, {"sha256", sha_hex("not for this system")}}},
          {"windows-x86_64", {{"url", kSetupUrl}, {"size", setup.size()}, {"sha256", sha.value_or(sha_hex(setup))}}}}}};
    fetcher.files[kFeedUrl] = feed.dump();
    // Signs the same dump that is served, so the signature covers exactly the bytes the facility
    // fetches.
    fetcher.files[std::string(kFeedUrl) + ".minisig"] = key.sign(feed.dump());
  }
  UpdateFacility facility() {
    return UpdateFacility(source, std::make_unique<Forward>(fetcher), installation_of(root / "vansig-studio.exe"),
                          kRunning, root / "vansig-studio.exe");
  }
  // The background commands take shared ownership, so the facility can outlive the call that
  // started the work.
  std::shared_ptr<UpdateFacility> shared_facility() {
    return std::make_shared<UpdateFacility>(source, std::make_unique<Forward>(fetcher),
                                            installation_of(root / "vansig-studio.exe"), kRunning,
                                            root / "vansig-studio.exe");
  }
};

TEST(WindowsUpdate, ASignatureMadeByMinisignItselfIsBelieved) {
  // Made at build time by the minisign program (cmake/windows.cmake), over the stand-in installer.
  const fs::path fixtures = fake_installer().parent_path() / "update-fixtures";
  auto key = parse_minisign_key(read_text(fixtures / "release.pub"));
  ASSERT_TRUE(key) << key.error();
  auto signature = parse_minisign_signature(read_text(fixtures / "stand_in_program.exe.minisig"));
  ASSERT_TRUE(signature) << signature.error();
  // A prehashed signature covers a digest of the file, which is what lets the verifier take the
  // file in pieces.
  EXPECT_TRUE(signature->prehashed);
  std::string setup = read_text(fake_installer());
  ASSERT_FALSE(setup.empty());
  MinisignVerifier pieces(*key, *signature);
  // substr stops at the end of the view, so the last piece may be shorter than 4096 bytes.
  for (std::size_t i = 0; i < setup.size(); i += 4096) pieces.add(std::string_view(setup).substr(i, 4096));
  EXPECT_TRUE(pieces.finish());
  // One flipped bit in one byte is enough to fail. The check above that setup is not empty keeps
  // the index in range.
  setup[setup.size() / 3] ^= 0x20;
  EXPECT_FALSE(verify_minisign(*key, *signature, setup));
}

TEST(WindowsUpdate, TheInstallerFoldersAreTheInstallation) {
  TempDir dir;
  write_text(dir / "vansig-studio.exe", "x");
  EXPECT_EQ(installation_of(dir / "vansig-studio.exe").kind, InstallKind::NotInstalled) << "no uninstaller beside it";
  write_text(dir / "uninstall.exe", "x");
  // Windows file names ignore case, so a path typed in capitals must still find the same
  // installation.
  const Installation found = installation_of(dir / "VANSIG-STUDIO.EXE");
  EXPECT_EQ(found.kind, InstallKind::PerUser);
  EXPECT_EQ(found.root, dir.path());
  // The uninstaller is beside this one too, but the program's name has to match as well.
  EXPECT_EQ(installation_of(dir / "other.exe").kind, InstallKind::NotInstalled);
  EXPECT_EQ(update_platform(), "windows-x86_64");
}

TEST(WindowsUpdate, AVerifiedInstallerIsKeptAndStartedSilently) {
  TestKey key;
  WindowsRelease r(key);
  r.publish();
  auto facility = r.facility();
  auto offer = facility.check();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->download.url, kSetupUrl) << "the feed's Windows entry";

  auto setup = facility.install({});
  ASSERT_TRUE(setup) << setup.error();
  EXPECT_EQ(setup->parent_path(), r.root / "update");
  EXPECT_EQ(read_text(*setup), r.setup);
  EXPECT_FALSE(fs::exists(r.root / "downloads"));
  EXPECT_EQ(read_text(r.root / "vansig-studio.exe"), "the running program") << "nothing changes until it runs";

  ASSERT_TRUE(start_update_installer(*setup));
  const fs::path ran = setup->parent_path() / "ran.txt";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(ran) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(ran)) << "the installer was not started";
  const std::string line = read_text(ran);
  // The note holds raw wchar_t units, two bytes each on Windows: 40 bytes are 20 characters.
  const std::wstring command(reinterpret_cast<const wchar_t*>(line.data()), line.size() / sizeof(wchar_t));
  EXPECT_NE(command.find(L" /S"), std::wstring::npos) << "silent";
  EXPECT_NE(command.find(L"/LAUNCH"), std::wstring::npos);

  // The new version, once it runs, removes the installer that brought it (once that has ended).
  const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do remove_old_versions(installation_of(r.root / "vansig-studio.exe"), r.root / "vansig-studio.exe");
  // The comma expression sleeps and then yields true. Since && stops early, there is no pause once
  // the folder is gone or the time has run out.
  while (fs::exists(r.root / "update") && std::chrono::steady_clock::now() < ended &&
         (std::this_thread::sleep_for(std::chrono::milliseconds(50)), true));
  EXPECT_FALSE(fs::exists(r.root / "update"));
}

// The answer a command gives from its own thread, waited for as the page waits for it.
Answer answer_of(const std::function<void(std::function<void(Answer)>)>& command) {
  // Shared because std::function needs a callable that can be copied, and because an answer
  // arriving after the timeout must still find its promise alive. The command may answer only
  // once: a second set_value would throw.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  command([promise](Answer a) { promise->set_value(std::move(a)); });
  if (answer.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return failure("no answer came");
  return answer.get();
}

TEST(WindowsUpdate, TheShellCommandsAnswerAsTheBridgeExpects) {
  // No facility (VANSIG_STUDIO_DATA set): nothing is found, and nothing can be installed.
  auto none = answer_of([](auto reply) { check_update_in_background(nullptr, reply); });
  ASSERT_TRUE(none);
  // A null value in a successful answer means that no update was found; it is not an error.
  EXPECT_TRUE(none->value.is_null());
  EXPECT_FALSE(answer_of([](auto reply) { install_update_in_background(nullptr, {}, reply, {}); }));

  TestKey key;
  WindowsRelease r(key);
  r.publish();
  auto facility = r.shared_facility();
  auto offer = answer_of([&](auto reply) { check_update_in_background(facility, reply); });
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(offer->value.dump(), R"({"version":"1.3.0","notes":""})");

  // Guards fractions and answered, which the callbacks write and the test reads from another
  // thread.
  std::mutex m;
  std::vector<double> fractions;
  bool answered = false;
  std::promise<fs::path> handed;
  auto installed = answer_of([&](auto reply) {
    install_update_in_background(
        facility, [&](const ordered_json& msg) { std::lock_guard l(m); fractions.push_back(msg["fraction"].get<double>()); },
        [&, reply](Answer a) {
          { std::lock_guard l(m); answered = true; }
          reply(std::move(a));
        },
        [&](fs::path setup) {
          std::lock_guard l(m);
          EXPECT_TRUE(answered) << "the page hears that it is done before the window goes";
          handed.set_value(setup);
        });
  });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(installed->value.is_null());
  auto setup = handed.get_future();
  // The answer comes before the handover, so having it does not mean the installer's path has
  // arrived; that needs its own wait.
  ASSERT_EQ(setup.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_EQ(setup.get().parent_path(), r.root / "update");
  std::lock_guard l(m);
  ASSERT_FALSE(fractions.empty());
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  // Steps of a thousandth from 0 to 1, both ends included, make 1001 values.
  EXPECT_LE(fractions.size(), 1001u) << "at most one message per tenth of a percent";
}

TEST(WindowsUpdate, ADownloadThatFailsACheckIsRefusedAndNothingIsRun) {
  TestKey key, other;
  struct Case {
    const char* what;
    std::function<void(WindowsRelease&)> spoil;
    const char* reason;
  };
  // Each case spoils the download after publishing, so the signed feed stays valid and check()
  // still makes an offer; the refusal has to come from install().
  const std::vector<Case> cases = {
      {"signed by another key",
       [&](WindowsRelease& r) { r.fetcher.files[std::string(kSetupUrl) + ".minisig"] = other.sign(r.setup); },
       "signature"},
      {"a changed installer with its own valid signature",
       [&](WindowsRelease& r) {
         // The length is unchanged and the new signature is valid, so only the checksum in the
         // feed can expose the flipped bit.
         r.fetcher.files[kSetupUrl][r.setup.size() / 2] ^= 1;
         r.fetcher.files[std::string(kSetupUrl) + ".minisig"] = key.sign(r.fetcher.files[kSetupUrl]);
       },
       "checksum"},
      {"a download cut short",
       [](WindowsRelease& r) {
         // The signature no longer matches the shortened file either, yet the reason given must be
         // the cut.
         r.fetcher.files[kSetupUrl].resize(r.setup.size() - 1000);
         r.fetcher.announced[kSetupUrl] = std::nullopt;
       },
       "cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh release for each case, so one case's damage cannot reach the next.
    WindowsRelease r(key);
    r.publish();
    c.spoil(r);
    auto facility = r.facility();
    ASSERT_TRUE(facility.check());
    auto refused = facility.install({});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(c.reason), std::string::npos) << refused.error();
    EXPECT_FALSE(fs::exists(r.root / "update")) << "no installer is kept to be run";
    EXPECT_FALSE(fs::exists(r.root / "downloads"));
    EXPECT_EQ(read_text(r.root / "vansig-studio.exe"), "the running program");
  }
  // A copy that the installer did not put there never replaces itself.
  WindowsRelease loose(key);
  loose.publish();
  // Has to come before facility(), which works out the kind of installation when it is called. The
  // update is still offered, and the download is intact, but installing is refused.
  fs::remove(loose.root / "uninstall.exe");
  auto facility = loose.facility();
  ASSERT_TRUE(facility.check());
  EXPECT_FALSE(facility.install({}));
  EXPECT_FALSE(fs::exists(loose.root / "update"));
}

}  // namespace
}  // namespace vansig
