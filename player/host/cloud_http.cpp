/*
 * Runs single HTTP requests through libcurl, in two ways. http_send keeps the answer's body in
 * memory up to a cap, while http_download streams it to the end of a partly filled file and
 * follows redirects itself, one fresh handle per hop. Both share common_options and collect
 * headers through keep_header. The callbacks talk back through the structs they are handed, and a
 * short return count from them makes libcurl end the transfer. The helpers at the end check
 * service addresses and read HTTP dates.
 */
#include "player/host/cloud_http.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <vector>

#include "common/curl_library.h"
#include "common/file.h"

namespace vansig::player {

namespace {

constexpr std::size_t kMaxAnswerBody = 4 << 20;

// libcurl calls this once per header line. Lines without a colon, such as the blank one at the
// end, are skipped, and a repeated name keeps its last value.
std::size_t keep_header(char* data, std::size_t size, std::size_t n, void* userp) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(userp);
  std::string line(data, size * n);
  // A redirect or a 100 starts a new set of headers.
  if (line.starts_with("HTTP/")) headers->clear();
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    // The line still carries its CR LF, so the end is trimmed of more than the start: "ETag:
    // abc\r\n" is kept as etag with the value abc.
    auto last = value.find_last_not_of(" \t\r\n");
    (*headers)[name] = first == std::string::npos ? "" : value.substr(first, last - first + 1);
  }
  return size * n;
}

// What write_part needs to know of one download. The same sink serves all hops, so its counts run
// on, but curl must point to the current hop's handle before each transfer.
struct PartSink {
  File* file;
  const CurlLibrary* lib;
  CURL* curl;
  std::optional<std::uint64_t> stop_after;
  std::uint64_t room;  // bytes the declared size still allows
  std::uint64_t written = 0;
  bool write_failed = false;
  bool too_long = false;
};

std::size_t write_part(char* data, std::size_t size, std::size_t n, void* userp) {
  auto* sink = static_cast<PartSink*>(userp);
  std::size_t bytes = size * n;
  // A redirect's own body is not the file.
  long status = 0;
  sink->lib->easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300 && status < 400) return bytes;
  // The whole chunk is refused, not cut: with room 100 and 90 written, a chunk of 20 sets too_long
  // and leaves the file at those 90 bytes.
  if (sink->written + bytes > sink->room) {
    sink->too_long = true;
    return 0;
  }
  // With stop_after 1000 and 900 written, a chunk of 300 is cut to 100. Those are written, and the
  // short count below then ends the transfer.
  if (sink->stop_after && sink->written + bytes > *sink->stop_after) bytes = *sink->stop_after - sink->written;
  if (bytes && !sink->file->write_all(std::string_view(data, bytes))) {
    sink->write_failed = true;
    return 0;
  }
  sink->written += bytes;
  return bytes == size * n ? bytes : 0;  // a short count ends the transfer
}

// "http://HOST" of a plain-http loopback address, else empty.
std::string loopback_http_host(const std::string& url) {
  // The host counts only when the address ends there or goes on with ':' or '/', so
  // localhost.example is no match. The port is not part of the result: two ports on one host
  // compare equal.
  std::string low = url;
  std::ranges::transform(low, low.begin(), [](unsigned char ch) { return std::tolower(ch); });
  for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"})
    if (low.starts_with(host) && (low.size() == host.size() || low[host.size()] == ':' || low[host.size()] == '/'))
      return std::string(host);
  return "";
}

// The options both kinds of request share. `error` must outlive the transfer, because libcurl
// writes its message there, and an empty bearer sends no key.
void common_options(const CurlLibrary* lib, CURL* c, const std::string& url, const std::string& bearer,
                    std::chrono::milliseconds timeout, char* error) {
  lib->easy_setopt(c, CURLOPT_URL, url.c_str());
  lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
  lib->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  lib->easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (!bearer.empty()) set_curl_bearer(*lib, c, bearer);
}

// libcurl calls this during the transfer; anything but 0 aborts it.
int go_on_while(void* keep_going, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(keep_going)->load() ? 0 : 1;
}

}  // namespace

Result<HttpAnswer> http_send(const HttpCall& call) {
  auto request = start_curl_request();
  if (!request) return failure(request.error());
  const CurlLibrary* lib = request->lib;
  CURL* c = request->handle.get();
  char error[CURL_ERROR_SIZE] = {};
  HttpAnswer answer;
  CappedBody body{&answer.body, kMaxAnswerBody};
  common_options(lib, c, call.url, call.bearer, call.timeout, error);
  auto headers = call.headers;
  if (call.json_body) {
    // Replaces a Content-Type the caller put among the headers.
    headers["Content-Type"] = call.content_type;
    // libcurl keeps this pointer and does not copy the body, so the call must stay alive until
    // easy_perform returns. The explicit size lets a body hold zero bytes, as a picture does.
    lib->easy_setopt(c, CURLOPT_POSTFIELDS, call.json_body->c_str());
    lib->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.json_body->size()));
  }
  // HEAD needs NOBODY, or libcurl would wait for a body that never comes. Setting a body makes
  // libcurl send a POST, so CUSTOMREQUEST puts the caller's method in its place, even for a GET
  // with a body.
  if (call.method == "HEAD") lib->easy_setopt(c, CURLOPT_NOBODY, 1L);
  else if (call.method != "GET" || call.json_body) lib->easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  // The empty value makes libcurl leave out its own Expect header, which could hold a larger body
  // back while it waits for a 100 answer.
  headers["Expect"] = "";
  std::vector<std::string> lines;
  for (const auto& [k, v] : headers) lines.push_back(k + ": " + v);
  auto list = curl_header_list(*lib, lines);
  if (!list) return failure(list.error());
  // The list is not copied either; `list` has to live until the transfer is over.
  lib->easy_setopt(c, CURLOPT_HTTPHEADER, list->get());
  lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, &keep_capped_body);
  lib->easy_setopt(c, CURLOPT_WRITEDATA, &body);
  lib->easy_setopt(c, CURLOPT_HEADERFUNCTION, &keep_header);
  lib->easy_setopt(c, CURLOPT_HEADERDATA, &answer.headers);
  if (call.keep_going) {
    // Progress calls are off by default, and without this line go_on_while would never run.
    lib->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &go_on_while);
    lib->easy_setopt(c, CURLOPT_XFERINFODATA, call.keep_going);
  }
  CURLcode code = lib->easy_perform(c);
  // The buffer has the more exact words when libcurl filled it. A 404 or 500 is no failure here:
  // it comes back as an answer with its status.
  if (code != CURLE_OK) return failure(error[0] ? std::string(error) : std::string(lib->easy_strerror(code)));
  lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

std::expected<HttpAnswer, DownloadError> http_download(const std::string& url, const std::string& bearer,
                                                       const std::filesystem::path& part, std::uint64_t size,
                                                       std::optional<std::uint64_t> stop_after) {
  // Hides the namespace's failure() so that the plain errors below become a DownloadError with
  // too_long false.
  auto failure = [](std::string text) { return std::unexpected(DownloadError{std::move(text)}); };
  auto request = start_curl_request();
  if (!request) return failure(request.error());
  const CurlLibrary* lib = request->lib;
  std::error_code ec;
  std::uint64_t have = std::filesystem::exists(part, ec) ? std::filesystem::file_size(part, ec) : 0;
  if (ec) have = 0;
  // too_long tells the caller that the bytes on disk cannot be the start of this file, so resuming
  // is pointless.
  if (have > size) return std::unexpected(DownloadError{"the part is longer than the file", true});
  auto file = File::open(part, have ? File::Mode::Append : File::Mode::CreateWrite);
  if (!file) return failure("could not write " + part.filename().string());
  HttpAnswer answer;
  char error[CURL_ERROR_SIZE] = {};
  std::string range = std::to_string(have) + "-";
  // Cannot wrap, since a longer part was turned away above: size 5000 with 2000 on disk leaves
  // room for 3000.
  PartSink sink{&*file, lib, nullptr, stop_after, size - have};
  // A service with its media in an object store sends the screen on to a signed address there.
  // Followed here, not by libcurl, so that each hop is checked before anything connects: at most
  // two, each to https (or, for a service on this machine, to the same loopback host), the range
  // asked again, and the screen's key never sent on.
  std::string target = url, key = bearer;
  const std::string loopback = loopback_http_host(url);
  CURLcode code = CURLE_OK;
  for (int hop = 0;; ++hop) {
    // The first hop uses the request started above. Later hops take a new handle, so no option of
    // the previous one, its key included, carries over.
    if (hop > 0) request = start_curl_request();
    if (!request) return failure(request.error());
    CURL* c = request->handle.get();
    sink.curl = c;
    answer.headers.clear();
    common_options(lib, c, target, key, std::chrono::hours(6), error);
    // A slow line may take hours for a big video, but a line that stalls is given up.
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    if (have) lib->easy_setopt(c, CURLOPT_RANGE, range.c_str());
    lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_part);
    lib->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    lib->easy_setopt(c, CURLOPT_HEADERFUNCTION, &keep_header);
    lib->easy_setopt(c, CURLOPT_HEADERDATA, &answer.headers);
    // Only a successful answer's bytes may land in the file.
    lib->easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    code = lib->easy_perform(c);
    lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (code != CURLE_OK || answer.status < 300 || answer.status >= 400) break;
    char* next = nullptr;
    lib->easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
    // Copied at once: the text belongs to the handle, which the next hop replaces.
    std::string to = next ? next : "";
    if (hop >= 2 || to.empty()) return failure("the service sent the download on too often, or nowhere");
    std::string low = to;
    std::ranges::transform(low, low.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // For an https service `loopback` is empty, so it can never send the screen on to a plain
    // address of this machine.
    bool same_loopback = !loopback.empty() && loopback_http_host(to) == loopback;
    if (!low.starts_with("https://") && !same_loopback)
      return failure("the service sent the download on to an address that is not safe");
    target = to;
    key.clear();
  }
  // The sink's flags come before the code, because a full disk, an overlong body and a wanted stop
  // all reach libcurl as the same write error.
  if (sink.write_failed) return failure("could not write " + part.filename().string());
  if (sink.too_long) return std::unexpected(DownloadError{"the service sent more than the file's size", true});
  if (code == CURLE_WRITE_ERROR && stop_after) return failure("the download was stopped");
  if (code != CURLE_OK) return failure(error[0] ? std::string(error) : std::string(lib->easy_strerror(code)));
  // A service that ignored the range sent the whole file again: what was appended is wrong.
  if (have && answer.status == 200) {
    (void)file->close();
    std::filesystem::remove(part, ec);
    return failure("the service sent the whole file again; the download starts over");
  }
  return answer;
}

bool is_allowed_service_url(const std::string& url) {
  std::string low = url;
  std::ranges::transform(low, low.begin(), [](unsigned char ch) { return std::tolower(ch); });
  // Longer than 8 characters means that something follows the scheme.
  if (low.starts_with("https://")) return low.size() > 8;
  // The closing ':' or '/' is part of each prefix; without it a name like localhost.example would
  // pass as this machine.
  for (const char* local : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                            "http://[::1]:", "http://[::1]/"})
    if (low.starts_with(local)) return true;
  return false;
}

std::optional<std::int64_t> parse_http_date(const std::string& text) {
  // Read by hand: the C library's month names follow the user's language.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day = 0, year = 0, h = 0, m = 0, sec = 0;
  char month[4] = {};
  // The weekday is skipped and not checked against the date; all six other fields must be read.
  if (std::sscanf(text.c_str(), "%*3s, %d %3s %d %d:%d:%d GMT", &day, month, &year, &h, &m, &sec) != 6)
    return std::nullopt;
  int mon = -1;
  for (int i = 0; i < 12; ++i)
    if (std::string_view(month) == kMonths[i]) mon = i;
  if (mon < 0) return std::nullopt;
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so Nov 1994 becomes 94 and 10.
  tm.tm_year = year - 1900;
  tm.tm_mon = mon;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = sec;
  // timegm takes the fields as UTC, where mktime would shift them by the box's time zone. "Sun, 06
  // Nov 1994 08:49:37 GMT" gives 784111777 seconds, returned as 784111777000.
  time_t t = timegm(&tm);
  // Covers timegm's -1 for a failure as well as dates before 1970.
  if (t < 0) return std::nullopt;
  return static_cast<std::int64_t>(t) * 1000;
}

}  // namespace vansig::player
