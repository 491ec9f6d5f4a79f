// Update downloads over libcurl.
#include "update/curl_fetcher.h"

#include "common/curl_library.h"

namespace vansig {

namespace {

// State shared by one get() call and its write callback. The pointers borrow from get()'s frame
// and arguments, which outlive the transfer because easy_perform returns only when it has ended.
struct Transfer {
  const CurlLibrary* lib;
  CURL* curl;
  const std::function<bool(std::optional<std::uint64_t>)>* on_length;
  const std::function<bool(std::string_view)>* sink;
  // Still false after a successful transfer when no body arrived, which is how get() knows to
  // announce a length of 0 itself.
  bool told_length = false;
  // Marks a refusal by on_length or sink, so get() can tell it from a network failure.
  bool stopped = false;
};

// libcurl calls this for each piece of the body, and any return other than the piece's size aborts
// the transfer. The length is announced once, before the first piece reaches the sink, so the
// caller can refuse a download before taking any of it.
std::size_t take_piece(char* data, std::size_t size, std::size_t nmemb, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  const std::size_t n = size * nmemb;
  if (!t->told_length) {
    t->told_length = true;
    // libcurl reports -1 when the server gave no length; on_length then gets an empty optional
    // rather than a number.
    curl_off_t length = -1;
    t->lib->easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    if (!(*t->on_length)(announced)) {
      t->stopped = true;
      return 0;
    }
  }
  if (!(*t->sink)(std::string_view(data, n))) {
    t->stopped = true;
    return 0;
  }
  return n;
}

class CurlFetcher final : public UpdateFetcher {
 public:
  explicit CurlFetcher(std::string certificates) : certificates_(std::move(certificates)) {}

  std::expected<void, std::string> get(const std::string& url,
                                       const std::function<bool(std::optional<std::uint64_t>)>& on_length,
                                       const std::function<bool(std::string_view)>& sink) override {
    auto request = start_curl_request();
    if (!request) return std::unexpected(request.error());
    const CurlLibrary* lib = request->lib;
    CURL* c = request->handle.get();
    Transfer t{lib, c, &on_length, &sink};
    char error[CURL_ERROR_SIZE] = {};
    lib->easy_setopt(c, CURLOPT_URL, url.c_str());
    lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    lib->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Without this, the page sent with a 404 or other status of 400 and above would reach the sink
    // as if it were the download.
    lib->easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, &take_piece);
    lib->easy_setopt(c, CURLOPT_WRITEDATA, &t);
    lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 20'000L);
    // A download may take long on a slow line; one that stalls for a minute is given up.
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    lib->easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!certificates_.empty()) lib->easy_setopt(c, CURLOPT_CAINFO, certificates_.c_str());
    const CURLcode code = lib->easy_perform(c);
    // Tested before the code: a refused piece also makes easy_perform fail, with a write error
    // that would hide the real reason.
    if (t.stopped) return std::unexpected("stopped");
    // libcurl may leave the error buffer empty, so the general text for the code stands in.
    if (code != CURLE_OK) return std::unexpected(error[0] ? std::string(error) : std::string(lib->easy_strerror(code)));
    // An empty body calls no write callback: it still has its length checked.
    if (!t.told_length && !on_length(std::optional<std::uint64_t>(0))) return std::unexpected("stopped");
    return {};
  }

 private:
  std::string certificates_;
};

}  // namespace

std::unique_ptr<UpdateFetcher> make_curl_fetcher(std::string certificates) {
  return std::make_unique<CurlFetcher>(std::move(certificates));
}

}  // namespace vansig
