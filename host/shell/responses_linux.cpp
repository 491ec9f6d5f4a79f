/*
 * Turns a status, headers and a body into a finished WebKit scheme response. finish_with_bytes
 * wraps a string as a stream, adds the type and length headers and passes it all to
 * finish_request.
 */
#include "shell/responses_linux.h"

namespace vansig {

void finish_request(WebKitURISchemeRequest* req, guint status, GInputStream* stream, gint64 length,
                    const HeaderList& headers) {
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(resp, status, nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(h, name.c_str(), value.c_str());
    // The type is set on the response as well as in the headers; the name matches in any letter
    // case.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(resp, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
}

void finish_with_bytes(WebKitURISchemeRequest* req, guint status, std::string body, const std::string& content_type,
                       HeaderList headers) {
  // The bytes point into this heap string instead of copying it, so it must live until their last
  // reference goes, when the lambda deletes it.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
  // The stream holds its own reference, so the body outlives this one.
  g_bytes_unref(bytes);
  headers.emplace_back("Content-Type", content_type);
  headers.emplace_back("Content-Length", std::to_string(length));
  finish_request(req, status, stream, length, headers);
  g_object_unref(stream);
}

std::string request_header(WebKitURISchemeRequest* req, const char* name) {
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req);
  if (!h) return {};
  const char* v = soup_message_headers_get_one(h, name);
  return v ? v : "";
}

}  // namespace vansig
