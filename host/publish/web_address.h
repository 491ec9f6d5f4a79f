#pragma once
// The parts of a web address that the upload check compares, read by the platform's own URL
// reader: libcurl's on Linux (web_address_linux.cpp), WinHTTP's on Windows (web_address_win.cpp).
#include <string>

#include "core/args.h"

namespace vansig {

struct WebAddress {
  std::string scheme;  // lower case
  std::string host;    // as written; empty for a scheme the reader does not know
  std::string port;    // empty when the address names none or its scheme's own
};

// Only an absolute address with a scheme of its own parses (no scheme guessing). Fails "that is
// not a web address", or says why the reader could not be used.
Result<WebAddress> parse_web_address(const std::string& url);

}  // namespace vansig
