// Update downloads over WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include "publish/winhttp_error_win.h"
#include "common/windows_text_win.h"
#include "update/winhttp_fetcher_win.h"

namespace vansig {

namespace {

// Closes its handle at the end of the scope. In get the session, connection and request are
// declared in that order and so close in reverse, each before the one it was opened from. A copy
// would close the same handle twice.
struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// Runs each fetch synchronously on the calling thread, with a session of its own, so calls share
// no state.
class WinHttpFetcher final : public UpdateFetcher {
 public:
  std::expected<void, std::string> get(const std::string& address,
                                       const std::function<bool(std::optional<std::uint64_t>)>& on_length,
                                       const std::function<bool(std::string_view)>& sink) override {
    auto fail = [](DWORD code) { return std::unexpected(winhttp_error_text(code)); };
    const std::wstring url = wide_of(address);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 beside a null pointer makes WinHttpCrackUrl point into `url` instead of
    // copying. The parts are not null-terminated and last only as long as `url`, which is why the
    // strings below are built with explicit lengths.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return fail(GetLastError());
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return std::unexpected("the address is not https");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query is split off from the path and has to be joined on again: "/a.json?x=1" arrives as
    // "/a.json" and "?x=1".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    InternetHandle session{WinHttpOpen(L"VantorRedavezStudio", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
    // Windows before 8.1 does not know the automatic proxy type and refuses the first call, so the
    // older type is tried.
    if (!session.h)
      session.h = WinHttpOpen(L"VantorRedavezStudio", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h) return fail(GetLastError());
    // As on Linux: 20 s to connect; a download that stalls for a minute is given up.
    WinHttpSetTimeouts(session.h, 20'000, 20'000, 60'000, 60'000);
    // Redirects are followed by WinHTTP, never from https down to http.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(session.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    DWORD hops = 5;
    WinHttpSetOption(session.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &hops, sizeof hops);

    InternetHandle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
    if (!connection.h) return fail(GetLastError());
    InternetHandle request{WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)};
    if (!request.h) return fail(GetLastError());
    if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.h, nullptr))
      return fail(GetLastError());
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return fail(GetLastError());
    // Redirects have been followed by now, so a 3xx left over is a failure too. Returning here
    // keeps the body of an error page away from the sink.
    if (status < 200 || status > 299) return std::unexpected("the server answered " + std::to_string(status));

    // The length as text: a download may be larger than the 32 bits of the numeric query.
    std::optional<std::uint64_t> announced;
    // The size passed is in bytes, not characters. A header that does not fit makes the query
    // fail, which counts as no announced length, just like a missing header.
    wchar_t length[32] = {};
    DWORD length_size = sizeof length;
    if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length, &length_size,
                            WINHTTP_NO_HEADER_INDEX)) {
      wchar_t* end = nullptr;
      const unsigned long long n = wcstoull(length, &end, 10);
      // Accepts only text that is a number to its very end: "1000" is announced, while "1000x" or
      // an empty text leaves the length unknown.
      if (end != length && *end == L'\0') announced = n;
    }
    // Called even when the length is unknown, and before any of the body is read, so a refusal
    // here costs no download.
    if (!on_length(announced)) return std::unexpected("stopped");
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      DWORD got = 0;
      if (!WinHttpReadData(request.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) return fail(GetLastError());
      // A read of zero bytes marks the end of the body. The total is not compared with the
      // announced length here; fetch_update does its own count.
      if (got == 0) return {};
      // The view points into `buffer`, which the next read overwrites, so a sink must copy
      // whatever it wants to keep.
      if (!sink(std::string_view(buffer.data(), got))) return std::unexpected("stopped");
    }
  }
};

}  // namespace

std::unique_ptr<UpdateFetcher> make_winhttp_fetcher() { return std::make_unique<WinHttpFetcher>(); }

}  // namespace vansig
