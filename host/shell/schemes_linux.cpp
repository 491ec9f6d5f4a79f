// The studio's files (app://), files on disk (asset://) and the command channel (ipc://).
#include "core/cloud_origin.h"
#include "core/transport_policy.h"
#include "shell/embedded_files.h"
#include "shell/file_answer_linux.h"
#include "shell/file_range_stream_linux.h"
#include "shell/ipc_queue_linux.h"
#include "shell/responses_linux.h"
#include "shell/shell_linux.h"
#include "shell/startup_trace_linux.h"

namespace vansig {

namespace {

void on_app_request(WebKitURISchemeRequest* req, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // A path that fails to decode becomes empty, and an empty path, like "/", is answered with
  // index.html.
  std::string path = percent_decode(webkit_uri_scheme_request_get_path(req)).value_or("");
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  if (startup_tracing()) trace_startup(("app:// " + path).c_str());
  // The configured cloud service is read afresh: a reload after it changed admits the new one.
  const std::string cloud = shell.ctx->cloud_origin ? shell.ctx->cloud_origin->get() : std::string();
  // Built before the lookup, so the 404 answer carries the same policy as a found file.
  HeaderList headers{{"Content-Security-Policy", studio_content_policy(shell.content_media_origin, cloud)}, {"X-Content-Type-Options", "nosniff"}};
  const EmbeddedFile* file = find_embedded_file(path);
  if (!file) {
    finish_with_bytes(req, 404, "Not found", "text/plain; charset=utf-8", std::move(headers));
    return;
  }
  // With no free function the stream reads file->data in place, so that data must outlive the
  // request.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->data, static_cast<gssize>(file->size), nullptr);
  headers.emplace_back("Content-Type", file->content_type);
  headers.emplace_back("Content-Length", std::to_string(file->size));
  finish_request(req, 200, stream, static_cast<gint64>(file->size), headers);
  g_object_unref(stream);
}

// An asset address carries the full path as one percent-encoded component; an address whose
// slashes were left plain is read the same way.
std::optional<std::filesystem::path> asset_path(const std::string& raw) {
  // "/%2Fhome%2Fa.png" loses its first slash and decodes to "/home/a.png". A plain "/home/a.png"
  // gives "home/a.png" here, which has no leading slash, so it falls through and is decoded whole
  // below.
  if (raw.size() > 1 && raw.front() == '/') {
    auto whole = percent_decode(std::string_view(raw).substr(1));
    if (whole && !whole->empty() && whole->front() == '/') return std::filesystem::path(*whole);
  }
  auto plain = percent_decode(raw);
  if (plain && !plain->empty() && plain->front() == '/') return std::filesystem::path(*plain);
  // Anything that does not decode to an absolute path ends here; answer_file receives the empty
  // optional and decides the answer.
  return std::nullopt;
}

void on_asset_request(WebKitURISchemeRequest* req, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  FileAnswer a = answer_file(shell.scope, asset_path(webkit_uri_scheme_request_get_path(req)), method ? method : "GET",
                             request_header(req, "Range"));
  // The page's origin is kAppOrigin, so an asset is cross-origin to it. These headers let its
  // scripts read the answer and the range headers, and they are added whatever the status.
  a.headers.insert(a.headers.end(), {{"Access-Control-Allow-Origin", std::string(kAppOrigin)},
                                     {"Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges"},
                                     {"Vary", "Origin"}});
  // A non-negative fd means the answer comes from an open file, otherwise from a.body. The body is
  // copied because a is destroyed on return, while WebKit may still be reading the stream.
  GInputStream* stream = a.fd >= 0 ? file_range_stream_new(a.fd, a.offset, a.length)
                                   : g_memory_input_stream_new_from_data(g_memdup2(a.body.data(), a.body.size()),
                                                                         static_cast<gssize>(a.body.size()), g_free);
  // The length follows the same test as the stream, so the two must change together.
  finish_request(req, a.status, stream, static_cast<gint64>(a.fd >= 0 ? a.length : a.body.size()), a.headers);
  g_object_unref(stream);
}

void on_ipc_request(WebKitURISchemeRequest* req, gpointer data) {
  if (startup_tracing()) trace_startup((std::string("ipc:// ") + webkit_uri_scheme_request_get_path(req)).c_str());
  static_cast<Shell*>(data)->ipc->accept(req);
}

}  // namespace

void register_schemes(Shell& shell) {
  shell.ipc = std::make_unique<IpcQueue>(shell);
  shell.media = std::make_unique<MediaServer>(shell.scope);
  // A media server that fails to start is dropped, not fatal: its origin becomes "" and start-up
  // goes on.
  if (!shell.media->start()) shell.media.reset();
  trace_startup("media server started");
  shell.content_media_origin = shell.media ? shell.media->origin() : "";
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.context);
  // Secure keeps WebKit from treating these schemes as insecure content; CORS-enabled lets pages
  // make cross-origin requests to them.
  for (const char* scheme : {"app", "asset", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  // The context keeps the bare &shell with no destroy callback, so the Shell must stay at this
  // address for as long as requests can arrive.
  webkit_web_context_register_uri_scheme(shell.context, "app", on_app_request, &shell, nullptr);
  webkit_web_context_register_uri_scheme(shell.context, "asset", on_asset_request, &shell, nullptr);
  webkit_web_context_register_uri_scheme(shell.context, "ipc", on_ipc_request, &shell, nullptr);
}

}  // namespace vansig
