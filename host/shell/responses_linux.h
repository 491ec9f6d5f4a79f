#pragma once
// Answers for WebKit URI scheme requests, with the headers WebKit needs to pass them on.
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace vansig {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// `stream` is borrowed; `length` -1 when unknown. Content-Type must be among `headers`: WebKit
// passes only what the SoupMessageHeaders hold on to the page.
void finish_request(WebKitURISchemeRequest* req, guint status, GInputStream* stream, gint64 length,
                    const HeaderList& headers);

// A body held in memory (moved in, freed once WebKit has read it).
void finish_with_bytes(WebKitURISchemeRequest* req, guint status, std::string body, const std::string& content_type,
                       HeaderList headers);

// The value of a request header, empty when absent.
std::string request_header(WebKitURISchemeRequest* req, const char* name);

}  // namespace vansig
