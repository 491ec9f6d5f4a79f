/*
 * Keeps the update state of one running program: check stores the offer it found, and install
 * downloads that stored offer and hands the file to install_release. The mutex is held just long
 * enough to store or copy the offer, never across network or disk work, and an atomic flag admits
 * one install at a time. A failed check leaves an earlier offer standing, while a successful one
 * that finds nothing newer clears it.
 */
#include "update/update_facility.h"

#include <cstdio>

namespace vansig {

UpdateFacility::UpdateFacility(std::expected<UpdateSource, std::string> source, std::unique_ptr<UpdateFetcher> fetcher,
                               Installation installation, Version running, std::filesystem::path running_program)
    : source_(std::move(source)),
      fetcher_(std::move(fetcher)),
      installation_(std::move(installation)),
      running_(std::move(running)),
      running_program_(std::move(running_program)) {}

std::optional<UpdateOffer> UpdateFacility::check() {
  // Versions an earlier update left behind go once this one is known to run.
  std::call_once(tidied_, [&] { remove_old_versions(installation_, running_program_); });
  if (!source_) {
    std::fprintf(stderr, "update check: %s\n", source_.error().c_str());
    return std::nullopt;
  }
  auto found = check_for_update(*fetcher_, *source_, running_);
  if (!found) {
    // Not the user's business (a failed check finds nothing), but whoever looks at the log sees why.
    std::fprintf(stderr, "update check: %s\n", found.error().c_str());
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  offer_ = *found;
  return offer_;
}

std::expected<std::filesystem::path, std::string> UpdateFacility::install(const std::function<void(double)>& progress) {
  std::optional<UpdateOffer> offer;
  {
    std::lock_guard lock(mutex_);
    // Works on a copy, so a check that runs meanwhile can replace the stored offer without
    // changing this install.
    offer = offer_;
  }
  if (!offer) return std::unexpected("there is no newer version to install");
  switch (installation_.kind) {
    case InstallKind::System:
      return std::unexpected("this copy of Studio came with your system, so your system's software updater brings "
                             "the new version");
    case InstallKind::NotInstalled:
      return std::unexpected("this copy of Studio was not installed, so it cannot replace itself");
    case InstallKind::PerUser:
      break;
  }
  // exchange answers the previous value, so a second caller sees true and leaves before `done`
  // exists; it therefore cannot clear the first caller's flag.
  if (installing_.exchange(true)) return std::unexpected("it is already being installed");
  // Declared before `downloads` and so destroyed after it: the folder is gone before another
  // install may begin to fill it.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{installing_};

  // The download folder goes whatever happens: a refused download leaves nothing of itself.
  struct Tidy {
    std::filesystem::path folder;
    ~Tidy() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } downloads{installation_.root / "downloads"};
  // source_ holds a value here, because an offer is stored only after a check that got past its
  // test.
  auto archive = fetch_update(*fetcher_, *source_, *offer, downloads.folder, progress);
  if (!archive) return std::unexpected(archive.error());
  // Runs before the guards above are destroyed, so the archive must be out of the download folder
  // when this returns.
  return install_release(installation_, *archive, offer->version_text);
}

}  // namespace vansig
