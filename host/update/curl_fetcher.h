#pragma once
#include <memory>
#include <string>

#include "update/update_check.h"

namespace vansig {

// GET over https only (redirects too), through libcurl. `certificates`: a PEM file of TLS
// authorities to trust besides the system's, or empty.
std::unique_ptr<UpdateFetcher> make_curl_fetcher(std::string certificates);

}  // namespace vansig
