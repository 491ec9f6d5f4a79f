/*
 * Splits a web address into scheme, host and port with WinHTTP. The scheme is read by hand first,
 * because it decides whether WinHTTP is asked at all. For http and https, WinHttpCrackUrl then
 * finds the host and port, and a port that is the scheme's own is left empty.
 */
#include <windows.h>
#include <winhttp.h>

#include "publish/web_address.h"
#include "common/windows_text_win.h"

namespace vansig {

namespace {

// "scheme:" at the start, as RFC 3986 spells a scheme: a letter, then letters, digits, '+', '-', '.'.
std::string scheme_of(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char& c = scheme[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The first character must be a letter, so "1http:" has no scheme, whereas "localhost:8080"
    // yields "localhost".
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

}  // namespace

Result<WebAddress> parse_web_address(const std::string& url) {
  const std::string scheme = scheme_of(url);
  if (scheme.empty()) return std::unexpected(std::string("that is not a web address"));
  // WinHTTP reads http and https addresses only; another scheme is an address all the same.
  if (scheme != "http" && scheme != "https") return WebAddress{scheme, {}, {}};
  const std::wstring wide = wide_of(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A null pointer with a nonzero length asks for pointers into `wide` instead of copies, so
  // `wide` must live until the host is read.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts) || parts.dwHostNameLength == 0)
    return std::unexpected(std::string("that is not a web address"));
  WebAddress address;
  address.scheme = scheme;
  // The host runs straight on into the rest of the address with no terminator, so its length is
  // needed.
  address.host = utf8_of(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength));
  const INTERNET_PORT standard = parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (parts.nPort != standard) address.port = std::to_string(parts.nPort);
  return address;
}

}  // namespace vansig
