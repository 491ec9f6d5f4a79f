#pragma once
// The operating system's own words for a failed call, which commands pass on to the user.
#include <string>

namespace vansig {

// The description of an error number ("No such file or directory").
std::string system_text(int error_number);

}  // namespace vansig
