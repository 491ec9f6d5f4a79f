// The studio's files (app://), files on disk (asset://) and the command channel (ipc://).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "core/transport_policy.h"
#include "shell/embedded_files.h"
#include "shell/file_range_stream_linux.h"
#include "shell/ipc_queue_linux.h"
#include "shell/responses_linux.h"
#include "shell/shell_linux.h"

namespace vansig {

namespace {

constexpr std::size_t kMaxMultipartBytes = 16u << 20;

void on_app_request(WebKitURISchemeRequest* req, gpointer) {
  std::string path = percent_decode(webkit_uri_scheme_request_get_path(req)).value_or("");
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  HeaderList headers{{"Content-Security-Policy", studio_content_policy()}, {"X-Content-Type-Options", "nosniff"}};
  const EmbeddedFile* file = find_embedded_file(path);
  if (!file) {
    finish_with_bytes(req, 404, "Not found", "text/plain; charset=utf-8", std::move(headers));
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(file->data, static_cast<gssize>(file->size), nullptr);
  headers.emplace_back("Content-Type", file->content_type);
  headers.emplace_back("Content-Length", std::to_string(file->size));
  finish_request(req, 200, stream, static_cast<gint64>(file->size), headers);
  g_object_unref(stream);
}

std::string content_range(const ByteRange& r, std::uint64_t size) {
  return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
}

// An asset address carries the full path as one percent-encoded component; an address whose
// slashes were left plain is read the same way.
std::optional<std::filesystem::path> asset_path(WebKitURISchemeRequest* req) {
  std::string raw = webkit_uri_scheme_request_get_path(req);
  if (raw.size() > 1 && raw.front() == '/') {
    auto whole = percent_decode(std::string_view(raw).substr(1));
    if (whole && !whole->empty() && whole->front() == '/') return std::filesystem::path(*whole);
  }
  auto plain = percent_decode(raw);
  if (plain && !plain->empty() && plain->front() == '/') return std::filesystem::path(*plain);
  return std::nullopt;
}

void on_asset_request(WebKitURISchemeRequest* req, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  HeaderList cors{{"Access-Control-Allow-Origin", std::string(kAppOrigin)},
                  {"Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges"},
                  {"Vary", "Origin"}};
  auto text = [&](guint status, const char* sentence, HeaderList extra = {}) {
    HeaderList h = cors;
    h.insert(h.end(), extra.begin(), extra.end());
    finish_with_bytes(req, status, sentence, "text/plain; charset=utf-8", std::move(h));
  };
  std::string method = webkit_uri_scheme_request_get_http_method(req) ? webkit_uri_scheme_request_get_http_method(req) : "GET";
  if (method != "GET" && method != "HEAD") return text(405, "Only GET is answered here.");
  auto requested = asset_path(req);
  if (!requested) return text(400, "Not a file address.");
  auto real = shell.scope.resolve(*requested);
  if (!real) {
    std::error_code ec;
    if (!std::filesystem::exists(*requested, ec)) return text(404, "No such file.");
    return text(403, "This file is outside the folders the studio may show.");
  }
  int fd = open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return text(404, "The file could not be opened.");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::string type = content_type_for(real->filename().string());
  RangeRequest range = parse_range_header(request_header(req, "Range"), size);

  HeaderList headers = cors;
  headers.emplace_back("Accept-Ranges", "bytes");
  if (range.kind == RangeRequest::Kind::Unsatisfiable) {
    close(fd);
    return text(416, "The asked part lies beyond the end of the file.", {{"Content-Range", "bytes */" + std::to_string(size)}});
  }
  if (range.kind == RangeRequest::Kind::Partial && range.ranges.size() > 1) {
    std::uint64_t total = 0;
    for (auto& r : range.ranges) total += r.length();
    if (total <= kMaxMultipartBytes) {
      std::string boundary = "vansig" + std::to_string(std::random_device{}());
      std::string body;
      for (auto& r : range.ranges) {
        body += "\r\n--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: " + content_range(r, size) + "\r\n\r\n";
        std::size_t at = body.size();
        body.resize(at + r.length());
        if (pread(fd, body.data() + at, r.length(), static_cast<off_t>(r.first)) != static_cast<ssize_t>(r.length())) {
          close(fd);
          return text(500, "The file could not be read.");
        }
      }
      body += "\r\n--" + boundary + "--\r\n";
      close(fd);
      return finish_with_bytes(req, 206, std::move(body), "multipart/byteranges; boundary=" + boundary, headers);
    }
    range.kind = RangeRequest::Kind::Whole;  // too large to gather: the whole file is a valid answer
  }
  ByteRange part{0, size ? size - 1 : 0};
  guint status = 200;
  if (range.kind == RangeRequest::Kind::Partial) {
    part = range.ranges.front();
    status = 206;
    headers.emplace_back("Content-Range", content_range(part, size));
  }
  std::uint64_t length = size ? part.length() : 0;
  headers.emplace_back("Content-Type", type);
  headers.emplace_back("Content-Length", std::to_string(length));
  GInputStream* stream = file_range_stream_new(fd, part.first, method == "HEAD" ? 0 : length);
  finish_request(req, status, stream, static_cast<gint64>(length), headers);
  g_object_unref(stream);
}

void on_ipc_request(WebKitURISchemeRequest* req, gpointer data) {
  static_cast<Shell*>(data)->ipc->accept(req);
}

}  // namespace

void register_schemes(Shell& shell) {
  shell.ipc = std::make_unique<IpcQueue>(shell);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.context);
  for (const char* scheme : {"app", "asset", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(shell.context, "app", on_app_request, &shell, nullptr);
  webkit_web_context_register_uri_scheme(shell.context, "asset", on_asset_request, &shell, nullptr);
  webkit_web_context_register_uri_scheme(shell.context, "ipc", on_ipc_request, &shell, nullptr);
}

}  // namespace vansig
