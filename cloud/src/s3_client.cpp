/*
 * Builds, signs and runs requests to the store, with a fresh curl handle for every attempt. send
 * has its whole body in memory, so it can hash it and repeat the request; put_stream pulls its
 * body from a callback and runs once. Both leave the answer's status at 0 when curl reports a
 * failure, which the retry test and describe rely on. presigned sends nothing and leaves the
 * signing to presign_url.
 */
#include "s3_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "crypto.hpp"
#include "s3_sign.hpp"

namespace cloud {

namespace {

constexpr std::size_t kMaxBody = 4 << 20;

// Bytes beyond kMaxBody are dropped, yet the full count is returned: libcurl takes a smaller count
// as a write error and fails the transfer. With 4,194,300 bytes held and 10 arriving, 4 are kept
// and 10 reported.
std::size_t keep_body(char* data, std::size_t size, std::size_t n, void* userp) {
  auto* body = static_cast<std::string*>(userp);
  std::size_t bytes = size * n;
  if (body->size() < kMaxBody) body->append(data, std::min(bytes, kMaxBody - body->size()));
  return bytes;
}

struct StreamSource {
  const std::function<long(char*, std::size_t)>* read;
};

// 0 tells libcurl that the body is over; a negative answer from the callback becomes an abort, so
// curl_easy_perform fails and the status stays 0.
std::size_t read_stream(char* buffer, std::size_t size, std::size_t n, void* userp) {
  long got = (*static_cast<StreamSource*>(userp)->read)(buffer, size * n);
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(got);
}

using Handle = std::unique_ptr<CURL, void (*)(CURL*)>;
using Headers = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// Owns what one transfer needs. libcurl keeps plain pointers to the header list and the error
// buffer, so both must live until the transfer is over. The buffer starts zeroed, so a non-zero
// first byte means libcurl wrote a message.
struct Prepared {
  Handle curl{nullptr, curl_easy_cleanup};
  Headers headers{nullptr, curl_slist_free_all};
  char error[CURL_ERROR_SIZE] = {};
};

}  // namespace

// config_ is declared before sigv4_ and so is initialised first; the signing string must read
// config_.region, because the parameter has been moved from by then.
S3Client::S3Client(S3Config config) : config_(std::move(config)), sigv4_("aws:amz:" + config_.region + ":s3") {
  // A function static runs once per process, even when threads construct clients together. A
  // failed start is remembered, so later constructions throw as well.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) throw std::runtime_error("the network library (libcurl) could not start");
}

// Only the path is encoded here; the query must come encoded. With path style and bucket "media",
// the key "a b" gives "/media/a%20b" after the host.
std::string S3Client::url_of(const std::string& key, const std::string& query) const {
  std::string url = config_.scheme() + "://" + config_.host() + sigv4_encode(config_.path_of(key), true);
  if (!query.empty()) url += "?" + query;
  return url;
}

std::string S3Client::presigned(const std::string& method, const std::string& key) const {
  PresignRequest r;
  r.method = method;
  r.scheme = config_.scheme();
  r.host = config_.host();
  // The path goes in decoded, since presign_url encodes it; encoding it here too would turn "%20"
  // into "%2520".
  r.path = config_.path_of(key);
  r.region = config_.region;
  r.access_key = config_.access_key;
  r.secret_key = config_.secret_key;
  r.amz_date = amz_date_now();
  r.expires_seconds = config_.link_seconds;
  return presign_url(r);
}

std::string S3Client::describe(const S3Answer& a) {
  if (a.status == 0) return "the object store did not answer (" + a.error + ")";
  std::string code;
  auto at = a.body.find("<Code>");
  if (at != std::string::npos) {
    auto end = a.body.find("</Code>", at);
    // The distance includes the 6 characters of the opening tag, so a code of up to 73 characters
    // is quoted and a longer one left out. A 404 with "<Code>NoSuchKey</Code>" ends in "answered
    // 404 NoSuchKey".
    if (end != std::string::npos && end - at < 80) code = " " + a.body.substr(at + 6, end - at - 6);
  }
  return "the object store answered " + std::to_string(a.status) + code;
}

// Gives back the last attempt's answer, good or bad, and throws only on local trouble such as a
// missing curl handle. Answers below 500, 4xx included, are not repeated; attempts of 1 or less
// still means one try.
S3Answer S3Client::send(const Call& call) const {
  S3Answer answer;
  std::string url = url_of(call.key, call.query);
  std::string payload_hash = "x-amz-content-sha256: " + sha256_hex(call.body);
  for (int attempt = 1;; ++attempt) {
    Prepared p;
    p.curl.reset(curl_easy_init());
    if (!p.curl) throw std::runtime_error("could not start a request to the object store");
    CURL* c = p.curl.get();
    // Clears what a failed attempt left, as keep_body would otherwise append the new body to the
    // old one.
    answer = S3Answer{};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which does not go well with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Limits one whole attempt, connecting included. With the defaults, three attempts and their
    // pauses can take 30 + 0.2 + 30 + 0.8 + 30 = 91 seconds.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout_seconds) * 1000L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, p.error);
    curl_easy_setopt(c, CURLOPT_AWS_SIGV4, sigv4_.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, config_.access_key.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, config_.secret_key.c_str());
    if (call.method == "HEAD") {
      // A HEAD answer may carry a Content-Length without a body; this option keeps libcurl from
      // waiting for one.
      curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (call.method != "GET") {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());
      // libcurl does not copy these bytes, so call.body must stay unchanged until the transfer
      // ends. The size is set separately, so zero bytes in the body do not cut it short.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
    // Appending returns the list's head, often the same pointer. It has to be released first, or
    // reset would free the list it is about to hold.
    for (const std::string& h : call.headers) p.headers.reset(curl_slist_append(p.headers.release(), h.c_str()));
    // Every header here is signed, so none may be one that libcurl then leaves out (an empty
    // "Expect:", say): the store would find a signed header missing.
    p.headers.reset(curl_slist_append(p.headers.release(), "Content-Type: application/octet-stream"));
    p.headers.reset(curl_slist_append(p.headers.release(), payload_hash.c_str()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, p.headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &keep_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
    CURLcode code = curl_easy_perform(c);
    // CURLE_OK means that an HTTP answer came, even a 404 or 503; the status is read only then.
    if (code == CURLE_OK) {
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
      answer.error = p.error[0] ? p.error : curl_easy_strerror(code);
    }
    bool again = answer.status == 0 || answer.status >= 500;
    if (!again || attempt >= call.attempts) return answer;
    // 0.2 s, then 0.8 s: a store that is busy for a moment is given room, a dead one is told soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(200 << (2 * (attempt - 1))));
  }
}

// Signs and sends like send, but with no limit on the total time, as a large upload may rightly
// take long.
S3Answer S3Client::put_stream(const std::string& key, std::uint64_t size,
                              const std::function<long(char*, std::size_t)>& read) const {
  S3Answer answer;
  std::string url = url_of(key, "");
  Prepared p;
  p.curl.reset(curl_easy_init());
  if (!p.curl) throw std::runtime_error("could not start a request to the object store");
  CURL* c = p.curl.get();
  StreamSource source{&read};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  // The bytes come as fast as the studio sends them (the service cuts an upload that trickles);
  // a store that takes nothing for two minutes is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, p.error);
  curl_easy_setopt(c, CURLOPT_AWS_SIGV4, sigv4_.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, config_.access_key.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, config_.secret_key.c_str());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // Announces the body's length up front, so `read` has to deliver exactly this many bytes for the
  // upload to complete.
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &read_stream);
  curl_easy_setopt(c, CURLOPT_READDATA, &source);
  // The body's hash is known only at its end: the store is told it is not part of the signature.
  for (const char* h : {"Content-Type: application/octet-stream", "x-amz-content-sha256: UNSIGNED-PAYLOAD"})
    p.headers.reset(curl_slist_append(p.headers.release(), h));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, p.headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &keep_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
  CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  else answer.error = p.error[0] ? p.error : curl_easy_strerror(code);
  return answer;
}

}  // namespace cloud
