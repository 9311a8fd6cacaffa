#pragma once
// The pieces of HTTP handling the server shares with its fuzz targets: the request line as far
// as it came, the parser's limits, what a read error means for the client, and the reply head.
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "server/service.h"

namespace velgrim::server {

struct RequestLine {
  std::string_view method;  // at most 16 bytes
  std::string_view path;    // the target without its query, at most 200 bytes
};

// From the start of a request (complete or not): the method and the path, for the log.
RequestLine ParseRequestLine(std::string_view bytes);

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
void ConfigureParser(RequestParser& parser, size_t maxHeaderBytes, size_t maxBodyBytes);

struct Refusal {
  int status;
  const char* reason;
};
// The refusal owed to a client whose request could not be read; nullopt when the connection
// simply ended (closed, reset) and nobody is left to answer.
std::optional<Refusal> ReadRefusal(boost::beast::error_code ec);

// Status line and headers of a reply with a body of `bodySize` bytes, into `out` (a reply to
// HEAD sends these alone).
void ResponseHead(const Reply& reply, size_t bodySize, unsigned version, bool keepAlive, std::string& out);

}  // namespace velgrim::server
