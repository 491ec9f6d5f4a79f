/*
 * Serves files on disk over HTTP on a loopback port picked by the system. start opens the port and
 * builds the origin and the secret base address, which stay empty if it fails. Each request then
 * goes through handle, which checks the Host header and the secret prefix, lets answer_file decide
 * on scope, status and range, and sends either a ready body or a mapped slice of the file.
 */
#include "shell/media_server_linux.h"

#include <unistd.h>

#include <random>

#include "core/transport_policy.h"
#include "shell/file_answer_linux.h"

namespace vansig {

namespace {

std::string random_secret() {
  std::random_device rd;  // the system's random source
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  // Each draw keeps 4 bits as one hex digit, so 32 digits carry 128 bits.
  for (int i = 0; i < 32; ++i) s += kHex[rd() & 15];
  return s;
}

void refuse(SoupServerMessage* msg, guint status) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC, "", 0);
}

}  // namespace

MediaServer::~MediaServer() {
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
}

bool MediaServer::start() {
  server_ = soup_server_new(nullptr, nullptr);
  GError* error = nullptr;
  // Port 0 lets the system choose, so the real number must be read back from the server's
  // addresses.
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    g_clear_error(&error);
    g_clear_object(&server_);
    return false;
  }
  GSList* uris = soup_server_get_uris(server_);
  int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port <= 0) return false;
  secret_ = random_secret();
  host_ = "127.0.0.1:" + std::to_string(port);
  origin_ = "http://" + host_;
  base_ = origin_ + "/" + secret_ + "/";
  soup_server_add_handler(server_, nullptr, &MediaServer::handle, this, nullptr);
  return true;
}

void MediaServer::handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  auto& self = *static_cast<MediaServer*>(data);
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  // Another name for this address (DNS rebinding) or a path without the secret gets nothing.
  const char* host = soup_message_headers_get_one(request, "Host");
  const char* raw_path = g_uri_get_path(soup_server_message_get_uri(msg));
  std::string prefix = "/" + self.secret_ + "/";
  if (!host || self.host_ != host || !raw_path || !std::string_view(raw_path).starts_with(prefix)) return refuse(msg, 404);

  std::string rest(std::string_view(raw_path).substr(prefix.size()));
  std::optional<std::filesystem::path> requested;
  // What follows the prefix is an encoded absolute path: "%2Fhome%2Fa.mp4" becomes "/home/a.mp4".
  // Anything relative or undecodable leaves requested empty, and answer_file settles the reply.
  if (auto decoded = percent_decode(rest); decoded && !decoded->empty() && decoded->front() == '/') requested = *decoded;
  const char* range = soup_message_headers_get_one(request, "Range");
  FileAnswer a = answer_file(self.scope_, requested, soup_server_message_get_method(msg), range ? range : "");

  soup_server_message_set_status(msg, a.status, nullptr);
  SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
  // libsoup works out Content-Length from the body it is given.
  for (const auto& [name, value] : a.headers)
    if (name != "Content-Length") soup_message_headers_replace(response, name.c_str(), value.c_str());
  soup_message_headers_replace(response, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  soup_message_headers_replace(response, "Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges");
  soup_message_headers_replace(response, "Vary", "Origin");
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (a.fd < 0) {
    soup_message_body_append(body, SOUP_MEMORY_COPY, a.body.data(), a.body.size());
    return;
  }
  // Library files are written once under new names and never changed in place, so mapping
  // them is safe and keeps large videos out of memory.
  GError* error = nullptr;
  // A zero length needs no mapping and goes out with an empty body.
  GMappedFile* mapped = a.length ? g_mapped_file_new_from_fd(a.fd, FALSE, &error) : nullptr;
  // A mapping outlives its descriptor, so closing here covers the success and failure paths alike.
  close(a.fd);
  if (a.length && !mapped) {
    g_clear_error(&error);
    // The headers for the file are already set by now, and a 500 must not claim to carry a range.
    soup_message_headers_remove(response, "Content-Range");
    return refuse(msg, 500);
  }
  if (mapped) {
    GBytes* all = g_mapped_file_get_bytes(mapped);
    // The slice keeps the mapped bytes alive, so the references dropped below do not unmap data
    // still waiting to be sent.
    GBytes* part = g_bytes_new_from_bytes(all, a.offset, a.length);
    soup_message_body_append_bytes(body, part);
    g_bytes_unref(part);
    g_bytes_unref(all);
    g_mapped_file_unref(mapped);
  }
}

}  // namespace vansig
