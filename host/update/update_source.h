#pragma once
// Where updates come from: the maker's feed and key, unless a settings file names another source
// (an organisation's own mirror, or a test's feed on this computer).
#include <expected>
#include <filesystem>
#include <string>

#include "update/update_check.h"

namespace vansig {

// "linux-x86_64", "windows-x86_64", ...: the feed's downloads entry for this build.
std::string update_platform();

// The built-in source when `settings_file` does not exist; else the JSON record there:
// `feed` (https address), `publicKey` (a minisign public key) and, optionally, `certificates`
// (a PEM file of TLS authorities to trust besides the system's). A settings file that cannot be
// read or used fails: updates then stay off rather than falling back behind its owner's back.
std::expected<UpdateSource, std::string> load_update_source(const std::filesystem::path& settings_file);

}  // namespace vansig
