// The upload request over WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "publish/http_client.h"
#include "publish/winhttp_error_win.h"
#include "common/windows_text_win.h"

namespace vansig {

namespace {

// Sends the file with WinHTTP, one attempt for each address in a chain of redirects. For every
// address, attempt opens session, connection and request and starts a Deadline, then send writes
// the headers and the body and reads the answer. A redirect's target comes back through the
// location parameter, and put decides whether to go there. The request handle is shared with the
// Deadline's thread, so finish must have returned before attempt may close it.
constexpr std::size_t kMaxAnswerBody = 1 << 20;

// Owns one WinHTTP handle and closes it at the end of the scope. A copy would close the same
// handle twice, so each handle stays in one object.
struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() { close(); }
  void close() {
    if (h) WinHttpCloseHandle(h);
    h = nullptr;
  }
};

constexpr int kMaxRedirects = 10;

// Other 3xx codes, such as 304, are ordinary answers and go back to the caller.
bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// "scheme://host:port" of an absolute http or https address, lower case; empty for anything else.
std::string origin_of(const std::string& address) {
  const std::wstring url = wide_of(address);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 asks WinHttpCrackUrl for a pointer into the given text instead of a copy, so
  // url must stay alive while the host is read.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) || parts.dwHostNameLength == 0) return {};
  std::string host = utf8_of(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength));
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The port is written even when the address names none, because WinHttpCrackUrl fills in the
  // scheme's default. An https address without a port therefore equals the same host with :443.
  return std::string(parts.nScheme == INTERNET_SCHEME_HTTPS ? "https://" : "http://") + host + ":" +
         std::to_string(parts.nPort);
}

bool is_no_connection(DWORD code) {
  // "Operation cancelled" is what a pending call reports when the Deadline closes its request.
  return code == ERROR_WINHTTP_CANNOT_CONNECT || code == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
         code == ERROR_WINHTTP_TIMEOUT || code == ERROR_WINHTTP_OPERATION_CANCELLED;
}

// Closes the request when the whole-request limit runs out: WinHTTP's own limits count each step
// (connect, send, receive) alone, not the request as a whole.
class Deadline {
 public:
  // The predicate is tested before the first wait, so a finish that comes before the thread has
  // started is not missed. Spurious wake-ups do not end the wait either.
  Deadline(HINTERNET request, std::chrono::milliseconds whole) : thread_([this, request, whole] {
    std::unique_lock lock(m_);
    if (!done_cv_.wait_for(lock, whole, [this] { return done_; })) {
      // Set while the lock is held: either finish marks the request done first and the handle is
      // left alone, or the limit wins and the handle is closed here.
      expired_ = true;
      WinHttpCloseHandle(request);  // every pending call on it fails with "operation cancelled"
    }
  }) {}
  // True when the deadline closed the request itself (the caller must not close it again).
  bool finish() {
    {
      // The lock is released before the join; the thread needs it to wake from its wait, so
      // joining with it held would hang.
      std::lock_guard lock(m_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
    // Read without the lock, which is fine once the thread has been joined.
    return expired_;
  }

 private:
  std::mutex m_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool expired_ = false;
  // Declared last because members are built in this order: the thread uses the mutex, the
  // condition variable and both flags as soon as it starts. It must be joined through finish,
  // since destroying a running std::thread ends the program.
  std::thread thread_;
};

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(std::optional<std::chrono::milliseconds> cap) : cap_(cap) {}

  // Redirects are followed by hand (WinHTTP would not send a streamed body again): the whole file
  // goes again, never from https down to http, and the key only to the address's own origin.
  std::expected<HttpResponse, HttpFailure> put(const PutRequest& req) override {
    std::string url = req.url;
    const std::string origin = origin_of(url);
    for (int hop = 0;; ++hop) {
      std::string location;
      // The key depends on the current address alone: a hop to another origin goes without it, and
      // a later hop back to the first origin carries it again.
      auto answer = attempt(req, url, origin_of(url) == origin, location);
      if (!answer || location.empty() || !is_redirect(answer->status)) return answer;
      // Hop 0 is the original request, so ten redirects are followed and the eleventh redirect
      // answer is the failure.
      if (hop == kMaxRedirects) return std::unexpected(HttpFailure{HttpFailure::Kind::Other, "too many redirects"});
      // A Location that is not an absolute http or https address is not followed; the redirect
      // answer itself is returned with its 3xx status.
      if (origin_of(location).empty() || (url.starts_with("https:") && !location.starts_with("https:"))) return answer;
      url = location;
    }
  }

 private:
  std::expected<HttpResponse, HttpFailure> attempt(const PutRequest& req, const std::string& address, bool with_key,
                                                   std::string& location) {
    TimeLimits limits = req.limits;
    if (cap_) limits = {std::min(limits.connect, *cap_), std::min(limits.whole, *cap_)};
    auto fail = [](DWORD code) {
      return std::unexpected(HttpFailure{is_no_connection(code) ? HttpFailure::Kind::NoConnection : HttpFailure::Kind::Other,
                                         winhttp_error_text(code)});
    };

    const std::wstring url = wide_of(address);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return fail(GetLastError());
    // Host and path are copied out of url, where the parts only point. The extra info is the
    // query, which has to be joined to the path again.
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    InternetHandle session{WinHttpOpen(L"VantorRedavezStudio", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0)};
    // Older systems know no automatic proxy: the system's default settings then.
    if (!session.h)
      session.h = WinHttpOpen(L"VantorRedavezStudio", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h) return fail(GetLastError());
    // The limits count in 64 bits and WinHTTP takes an int, so longer ones are cut to INT32_MAX
    // instead of wrapping. The four timeouts are for resolving, connecting, sending and receiving.
    const int connect_ms = static_cast<int>(std::min<std::int64_t>(limits.connect.count(), INT32_MAX));
    const int whole_ms = static_cast<int>(std::min<std::int64_t>(limits.whole.count(), INT32_MAX));
    WinHttpSetTimeouts(session.h, connect_ms, connect_ms, whole_ms, whole_ms);

    // Declared after the session, so it is closed before it when attempt returns.
    InternetHandle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
    if (!connection.h) return fail(GetLastError());
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // A plain handle rather than an InternetHandle, because the Deadline may close it first.
    HINTERNET request = WinHttpOpenRequest(connection.h, L"PUT", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0);
    if (!request) return fail(GetLastError());
    // Must be set before sending, or WinHTTP would follow redirects itself and put would never see
    // them.
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);

    Deadline deadline(request, limits.whole);
    auto outcome = send(request, req, with_key, location);
    // An attempt that got its full answer just as the limit ran out still counts; only a failed
    // one is reported as too slow.
    if (!deadline.finish()) WinHttpCloseHandle(request);
    else if (!outcome) return std::unexpected(HttpFailure{HttpFailure::Kind::NoConnection, "the request took too long"});
    return outcome;
  }

  std::expected<HttpResponse, HttpFailure> send(HINTERNET request, const PutRequest& req, bool with_key,
                                                std::string& location) {
    auto fail = [](DWORD code) {
      return std::unexpected(HttpFailure{is_no_connection(code) ? HttpFailure::Kind::NoConnection : HttpFailure::Kind::Other,
                                         winhttp_error_text(code)});
    };
    std::string header_text = "Content-Type: " + req.content_type + "\r\n";
    if (with_key) header_text += "Authorization: Bearer " + req.bearer + "\r\n";
    // The total goes in 32 bits; a larger body names its length in a header of its own.
    const bool large = req.size > 0xFFFFFFFFu;
    // Cast to 32 bits, a body of 5 GiB would be announced as 1 GiB.
    if (large) header_text += "Content-Length: " + std::to_string(req.size) + "\r\n";
    const std::wstring headers = wide_of(header_text);
    if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0,
                            large ? WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH : static_cast<DWORD>(req.size), 0))
      return fail(GetLastError());
    // At least one byte, because with an empty buffer each read would return nothing and look like
    // a file that got shorter.
    std::vector<char> chunk(std::max<std::size_t>(req.chunk, 1));
    std::uint64_t done = 0;
    while (done < req.size) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(req.size - done, chunk.size()));
      auto got = req.body->read_at(done, chunk.data(), want);
      if (!got || *got == 0)
        // Sending fewer bytes than announced would leave the service waiting: stop the request.
        return std::unexpected(HttpFailure{HttpFailure::Kind::Other,
                                           got ? std::string("the file got shorter while it was being sent") : got.error()});
      DWORD wrote = 0;
      if (!WinHttpWriteData(request, chunk.data(), static_cast<DWORD>(*got), &wrote)) return fail(GetLastError());
      done += *got;
      if (req.on_chunk) req.on_chunk(done);
    }
    // Called only after the whole body is written; it waits for the answer's headers, which the
    // queries below need.
    if (!WinHttpReceiveResponse(request, nullptr)) return fail(GetLastError());
    HttpResponse response;
    DWORD status = 0, status_size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &status_size, WINHTTP_NO_HEADER_INDEX))
      return fail(GetLastError());
    response.status = static_cast<long>(status);
    if (is_redirect(response.status)) {
      DWORD size = 0;
      // This first call only asks for the size, in bytes and with the closing zero. A Location of
      // 12 characters needs 26 bytes, so 13 places are made; the second call then reports 24 bytes
      // and the text is cut to 12.
      WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                          WINHTTP_NO_HEADER_INDEX);
      if (size > 0 && size < 65536) {
        std::wstring where(size / sizeof(wchar_t), L'\0');
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, where.data(), &size,
                                WINHTTP_NO_HEADER_INDEX)) {
          where.resize(size / sizeof(wchar_t));
          location = utf8_of(where);
        }
      }
    }
    char buffer[16384];
    for (;;) {
      DWORD got = 0;
      if (!WinHttpReadData(request, buffer, sizeof buffer, &got)) return fail(GetLastError());
      if (got == 0) break;
      // Bytes beyond the cap are read and dropped, so the answer is still taken to its end. With
      // 100 bytes of room left, a read of 16,384 adds only 100.
      if (response.body.size() < kMaxAnswerBody)
        response.body.append(buffer, std::min<std::size_t>(got, kMaxAnswerBody - response.body.size()));
    }
    return response;
  }

  std::optional<std::chrono::milliseconds> cap_;
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<WinHttpClient>(std::nullopt); }

std::shared_ptr<HttpClient> make_http_client_with_limit_cap(std::chrono::milliseconds cap) {
  return std::make_shared<WinHttpClient>(cap);
}

}  // namespace vansig
