/*
 * Gets an error number's message from the standard library's system category.
 */
#include "common/system_text.h"

#include <system_error>

namespace vansig {

std::string system_text(int error_number) { return std::system_category().message(error_number); }

}  // namespace vansig
