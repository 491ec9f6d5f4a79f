/*
 * Turns a file request into a status, headers and either a ready body or an open descriptor with
 * an offset and length to send from. answer_file checks the method and path, has the scope resolve
 * the real file, opens it and lets ranges_asked interpret the Range header. Several small ranges
 * are gathered into a multipart body in memory; a single range or the whole file is left to be
 * read from the descriptor. Whoever receives an answer with a descriptor has to close it.
 */
#include "shell/file_answer_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include <libsoup/soup.h>

namespace vansig {

namespace {

// 16 MiB, counted over the file bytes of all ranges together, without the part headers.
constexpr std::size_t kMaxMultipartBytes = 16u << 20;

FileAnswer text(unsigned status, std::string sentence, HeaderList extra = {}) {
  FileAnswer a;
  a.status = status;
  a.headers = std::move(extra);
  a.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  // The length is taken before the sentence is moved into the body on the next line.
  a.headers.emplace_back("Content-Length", std::to_string(sentence.size()));
  a.body = std::move(sentence);
  return a;
}

// Both ends are inclusive, as HTTP has it: the first 100 bytes of a 1,000-byte file give "bytes
// 0-99/1000".
std::string content_range(const ByteRange& r, std::uint64_t size) {
  return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
}

}  // namespace

// Gives the whole file for an empty or unparsable header, Unsatisfiable when no asked range
// touches the file, and otherwise the clipped ranges.
RangeRequest ranges_asked(const std::string& header, std::uint64_t size) {
  RangeRequest whole;
  if (header.empty()) return whole;
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  gchar* value = g_strstrip(g_strdup(header.c_str()));  // as libsoup's own reader keeps a value
  soup_message_headers_append(headers, "Range", value);
  g_free(value);
  SoupRange* asked = nullptr;
  int count = 0;
  const bool parsed = soup_message_headers_get_ranges(headers, static_cast<goffset>(size), &asked, &count);
  RangeRequest out;
  out.kind = RangeRequest::Kind::Partial;
  // libsoup leaves a range that runs past the end, or a suffix longer than the file, unclipped.
  for (int i = 0; parsed && i < count; ++i) {
    // A suffix longer than the file gives a negative start, which becomes 0: "bytes=-500" on 100
    // bytes asks for 0 to 99.
    const auto first = static_cast<std::uint64_t>(std::max<goffset>(asked[i].start, 0));
    // Skipping a start at or past the end also covers an empty file, for which size - 1 below
    // would wrap around.
    if (asked[i].end < 0 || first >= size) continue;
    out.ranges.push_back({first, std::min(static_cast<std::uint64_t>(asked[i].end), size - 1)});
  }
  if (parsed) soup_message_headers_free_ranges(headers, asked);
  soup_message_headers_unref(headers);
  // Dozens of pieces are an attack on the multipart answer, not a media player's seek.
  if (!parsed || count > 32) return whole;
  if (out.ranges.empty()) out.kind = RangeRequest::Kind::Unsatisfiable;
  return out;
}

// Once the file is open, each early return closes the descriptor; only the answer at the end
// carries it out.
FileAnswer answer_file(const AssetScope& scope, const std::optional<std::filesystem::path>& requested,
                       const std::string& method, const std::string& range_header) {
  if (method != "GET" && method != "HEAD") return text(405, "Only GET is answered here.");
  if (!requested) return text(400, "Not a file address.");
  auto real = scope.resolve(*requested);
  if (!real) {
    // Resolving fails both for an absent file and for one outside the scope, so existence decides
    // between 404 and 403.
    std::error_code ec;
    if (!std::filesystem::exists(*requested, ec)) return text(404, "No such file.");
    return text(403, "This file is outside the folders the studio may show.");
  }
  // Opens the resolved path, and O_NOFOLLOW makes this fail if its last component is a symbolic
  // link by now. The size below comes from the open descriptor, so it belongs to the file that
  // will be read.
  int fd = open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return text(404, "The file could not be opened.");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::string type = web_content_type(real->filename().string());
  RangeRequest range = ranges_asked(range_header, size);
  HeaderList ranged{{"Accept-Ranges", "bytes"}};

  if (range.kind == RangeRequest::Kind::Unsatisfiable) {
    close(fd);
    return text(416, "The asked part lies beyond the end of the file.", {{"Content-Range", "bytes */" + std::to_string(size)}});
  }
  if (range.kind == RangeRequest::Kind::Partial && range.ranges.size() > 1) {
    std::uint64_t total = 0;
    for (auto& r : range.ranges) total += r.length();
    if (total <= kMaxMultipartBytes) {
      std::string boundary = "vansig" + std::to_string(std::random_device{}());
      FileAnswer a;
      a.status = 206;
      for (auto& r : range.ranges) {
        a.body += "\r\n--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: " + content_range(r, size) + "\r\n\r\n";
        std::size_t at = a.body.size();
        a.body.resize(at + r.length());
        // The part header already names the exact range, so a short read, as when the file shrank
        // meanwhile, fails the whole answer instead of leaving zero bytes in the body.
        if (pread(fd, a.body.data() + at, r.length(), static_cast<off_t>(r.first)) != static_cast<ssize_t>(r.length())) {
          close(fd);
          return text(500, "The file could not be read.");
        }
      }
      close(fd);
      a.body += "\r\n--" + boundary + "--\r\n";
      a.headers = ranged;
      a.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
      // Counted before a HEAD request clears the body, so HEAD announces the length GET would
      // send.
      a.headers.emplace_back("Content-Length", std::to_string(a.body.size()));
      if (method == "HEAD") a.body.clear();
      return a;
    }
    range.kind = RangeRequest::Kind::Whole;  // too large to gather: the whole file is a valid answer
  }
  FileAnswer a;
  a.headers = ranged;
  a.fd = fd;
  a.length = size;
  if (range.kind == RangeRequest::Kind::Partial) {
    // For "bytes=100-199" the sender starts at offset 100 and the answer says 206 with that range.
    const ByteRange& part = range.ranges.front();
    a.status = 206;
    a.offset = part.first;
    a.length = part.length();
    a.headers.emplace_back("Content-Range", content_range(part, size));
  }
  a.headers.emplace_back("Content-Type", type);
  a.headers.emplace_back("Content-Length", std::to_string(a.length));
  // The Content-Length header keeps the real length; only the number of bytes to send becomes
  // zero, and the descriptor still goes along.
  if (method == "HEAD") a.length = 0;
  return a;
}

}  // namespace vansig
