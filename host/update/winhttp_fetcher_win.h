#pragma once
#include <memory>

#include "update/update_check.h"

namespace vansig {

// GET over https only (redirects too), through WinHTTP and the system's certificate store.
std::unique_ptr<UpdateFetcher> make_winhttp_fetcher();

}  // namespace vansig
