// The upload request over libcurl.
#include <algorithm>
#include <cctype>
#include <optional>

#include "common/curl_library.h"
#include "publish/http_client.h"

namespace vansig {

namespace {

// Sends the file in one blocking libcurl transfer whose state lives on the stack of put. libcurl
// pulls the body through read_body, which reads the file at the offset kept in BodySource, and
// seek_body moves that offset when the body must be sent again. The answer is collected with a
// size cap, and put then turns the result code into either a response or a failure kind. An HTTP
// error status is still a response here; judging it is left to the caller.
constexpr std::size_t kMaxAnswerBody = 1 << 20;

// Filled by position in put, so the order of the fields matters. It borrows the file and the
// callback from the PutRequest, which must stay alive until the transfer ends.
struct BodySource {
  File* file;
  std::uint64_t size;
  // Bytes handed over so far, and at the same time the file offset of the next read.
  std::uint64_t done = 0;
  std::size_t chunk;
  const std::function<void(std::uint64_t)>* on_chunk;
  std::optional<std::string> read_error;
};

std::size_t read_body(char* buffer, std::size_t size, std::size_t nitems, void* userp) {
  auto* src = static_cast<BodySource*>(userp);
  const std::uint64_t left = src->size - src->done;
  // Returning 0 tells libcurl that the body is complete.
  if (left == 0) return 0;
  // The smallest of three limits: what is left, what libcurl's buffer holds, and the chunk size.
  // With 600,000 bytes, chunks of 262,144 and 524,288 done, at most 75,712 are read.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({left, size * nitems, src->chunk}));
  auto got = src->file->read_at(src->done, buffer, want);
  if (!got || *got == 0) {
    // Sending fewer bytes than announced would leave the service waiting: stop the request.
    src->read_error = got ? std::string("the file got shorter while it was being sent") : got.error();
    return CURL_READFUNC_ABORT;
  }
  src->done += *got;
  if (*src->on_chunk) (*src->on_chunk)(src->done);
  return *got;
}

// A redirect sends the body again from the start.
int seek_body(void* userp, curl_off_t offset, int origin) {
  auto* src = static_cast<BodySource*>(userp);
  // The sign is tested before the cast, which would turn a negative offset into a huge one. An
  // offset equal to the size is valid and leaves nothing to send.
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > src->size) return CURL_SEEKFUNC_CANTSEEK;
  // Progress counts on from here, so after a rewind the reported number drops.
  src->done = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https:";
  return url.size() >= scheme.size() &&
         std::ranges::equal(url.substr(0, scheme.size()), scheme,
                            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool is_no_connection(CURLcode code) {
  // A timeout counts as no connection whether the connect limit or the whole limit ran out.
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
         code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_OPERATION_TIMEDOUT;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(std::optional<std::chrono::milliseconds> cap) : cap_(cap) {}

  std::expected<HttpResponse, HttpFailure> put(const PutRequest& req) override {
    auto request = start_curl_request();
    if (!request) return std::unexpected(HttpFailure{HttpFailure::Kind::Other, request.error()});
    const CurlLibrary* lib = request->lib;
    // "Expect:" without a value removes libcurl's own Expect header, so the body does not wait for
    // a "100 Continue". libcurl does not copy the list, so it must live until easy_perform
    // returns.
    auto headers = curl_header_list(*lib, {"Content-Type: " + req.content_type, "Expect:"});
    if (!headers) return std::unexpected(HttpFailure{HttpFailure::Kind::Other, headers.error()});

    TimeLimits limits = req.limits;
    if (cap_) limits = {std::min(limits.connect, *cap_), std::min(limits.whole, *cap_)};

    BodySource src{req.body, req.size, 0, req.chunk, &req.on_chunk, std::nullopt};
    HttpResponse response;
    CappedBody answer{&response.body, kMaxAnswerBody};
    char error[CURL_ERROR_SIZE] = {};
    const bool https = is_https(req.url);

    CURL* c = request->handle.get();
    // The options go through a variadic function that converts nothing: each value needs the exact
    // type libcurl reads, hence 1L and the casts to long and curl_off_t.
    lib->easy_setopt(c, CURLOPT_URL, req.url.c_str());
    lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never follow a secure address down to plain http.
    lib->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    lib->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(c, CURLOPT_UPLOAD, 1L);
    lib->easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.size));
    lib->easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(req.chunk));
    lib->easy_setopt(c, CURLOPT_READFUNCTION, &read_body);
    lib->easy_setopt(c, CURLOPT_READDATA, &src);
    lib->easy_setopt(c, CURLOPT_SEEKFUNCTION, &seek_body);
    lib->easy_setopt(c, CURLOPT_SEEKDATA, &src);
    lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, &keep_capped_body);
    lib->easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    lib->easy_setopt(c, CURLOPT_HTTPHEADER, headers->get());
    set_curl_bearer(*lib, c, req.bearer);
    lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    lib->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.whole.count()));
    lib->easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = lib->easy_perform(c);
    if (code != CURLE_OK) {
      // read_error tells a failed file read from other aborts and carries its text.
      if (code == CURLE_ABORTED_BY_CALLBACK && src.read_error)
        return std::unexpected(HttpFailure{HttpFailure::Kind::Other, *src.read_error});
      // libcurl may leave the error buffer empty; the general text for the code is used then.
      HttpFailure f{is_no_connection(code) ? HttpFailure::Kind::NoConnection : HttpFailure::Kind::Other,
                    error[0] ? std::string(error) : std::string(lib->easy_strerror(code))};
      return std::unexpected(std::move(f));
    }
    lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
  }

 private:
  std::optional<std::chrono::milliseconds> cap_;
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<CurlHttpClient>(std::nullopt); }

std::shared_ptr<HttpClient> make_http_client_with_limit_cap(std::chrono::milliseconds cap) {
  return std::make_shared<CurlHttpClient>(cap);
}

}  // namespace vansig
