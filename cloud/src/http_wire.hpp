#pragma once
// HTTP/1.1 on the wire beyond what the parser does: how a request's body is framed (and which
// framings are refused), and the head of an answer written in one piece.
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>

#include "http_types.hpp"

namespace cloud {

// A request's head as the parser reads it. Its fields are allocated from a connection's own
// arena, so reading a routine request's head costs no heap allocation.
using HeadAllocator = std::pmr::polymorphic_allocator<char>;
using HeadFields = boost::beast::http::basic_fields<HeadAllocator>;
using RequestHead = boost::beast::http::request_header<HeadFields>;

// An answer for a request whose body framing the service will not read: a transfer coding other
// than chunked (501), or Transfer-Encoding together with Content-Length (400), which two servers
// on one path could read differently. Such a connection is closed after the answer.
std::optional<Response> refuse_framing(const RequestHead& head);

// Status line and headers of an answer, ending with the empty line, into `out` (whose room is
// used again: a connection keeps one for all its answers). `body_length` goes out as
// Content-Length except for 204 and 304, which have none.
void response_head(std::string& out, const Response& res, unsigned version, bool keep_alive,
                   std::uint64_t body_length);

}  // namespace cloud
