#pragma once
// The rules of an upload that do not need the network: where it may go, how it is labelled, how long it may take.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/args.h"
#include "publish/http_client.h"

namespace vansig {

// An absolute web address over https to the maker's service or to `cloud_origin` (the configured
// service, "" for none), or over http to this computer only (127.0.0.1, localhost). Fails "that is
// not a web address", "uploads go over https only" or "uploads go only to the internet service".
Result<void> check_upload_address(const std::string& url, std::string_view cloud_origin = {});

// By the name's extension, in any letter case; everything that is not a picture or WebM is "video/mp4".
std::string upload_content_type(std::string_view file_name);

// 20 s to connect; 120 s plus 1 s per full 20,000 bytes for the whole request.
TimeLimits upload_time_limits(std::uint64_t size);

}  // namespace vansig
