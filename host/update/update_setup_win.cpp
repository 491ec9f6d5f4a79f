/*
 * Assembles the UpdateFacility for Windows from the settings, the detected installation, the
 * program's own version and a WinHTTP fetcher. A missing data folder or unusable settings do not
 * stop this: the error travels inside `source`, and the facility's check logs it and offers
 * nothing.
 */
#include "update/update_setup_win.h"

#include <cstdio>

#include "core/data_folder.h"
#include "core/version.h"
#include "update/update_source.h"
#include "update/winhttp_fetcher_win.h"

namespace vansig {

std::shared_ptr<UpdateFacility> make_update_facility() {
  const std::filesystem::path home = default_data_folder();
  auto source = home.empty() ? std::expected<UpdateSource, std::string>(std::unexpected("no folder for settings"))
                             : load_update_source(home / "update-source.json");
  // WinHTTP trusts the system's certificate store alone.
  if (source && !source->certificates.empty())
    std::fprintf(stderr, "update check: extra certificates are not read on Windows; the system's are used\n");
  const Installation installation = running_installation();
  std::filesystem::path program;
  if (installation.kind == InstallKind::PerUser) program = installation.root / "vansig-studio.exe";
  // A version text that cannot be parsed counts as 0, so a feed version above 0 is then newer.
  return std::make_shared<UpdateFacility>(std::move(source), make_winhttp_fetcher(), installation,
                                          parse_version(program_version()).value_or(Version{{0}}), program);
}

}  // namespace vansig
