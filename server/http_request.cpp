/*
 * Stateless helpers around one request: they cut method and path out of raw bytes, set the
 * parser's limits, turn a read error into a refusal or silence, and write a reply's head.
 * ParseRequestLine needs no finished parse, while ReadRefusal interprets the errors of a parser
 * that ConfigureParser has set up. Nothing is kept between calls.
 */
#include "server/http_request.h"

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>
#include <charconv>

namespace velgrim::server {

namespace http = boost::beast::http;

// Both views point into `bytes`. "GET /a?x=1 HTTP/1.1" gives "GET" and "/a"; with no space yet,
// what has come counts as the method and the path stays empty.
RequestLine ParseRequestLine(std::string_view bytes) {
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  RequestLine out;
  size_t sp = line.find(' ');
  out.method = line.substr(0, std::min<size_t>(sp, 16));
  if (sp == std::string_view::npos) return out;
  std::string_view target = line.substr(sp + 1);
  target = target.substr(0, target.find(' '));
  out.path = target.substr(0, std::min<size_t>(target.find('?'), 200));
  return out;
}

void ConfigureParser(RequestParser& parser, size_t maxHeaderBytes, size_t maxBodyBytes) {
  parser.header_limit(static_cast<uint32_t>(maxHeaderBytes));
  parser.body_limit(maxBodyBytes);
}

std::optional<Refusal> ReadRefusal(boost::beast::error_code ec) {
  namespace error = boost::asio::error;
  if (ec == http::error::end_of_stream || ec == error::eof || ec == error::connection_reset ||
      ec == error::operation_aborted) {
    return std::nullopt;
  }
  if (ec == http::error::header_limit) return Refusal{431, "header too large"};
  if (ec == http::error::body_limit) return Refusal{413, "body too large"};
  // Parser errors share one category, so comparing with that of bad_target catches them all; the
  // errors with an outcome of their own must be tested before this.
  if (ec.category() == boost::beast::error_code(http::error::bad_target).category() ||
      ec == http::error::partial_message) {
    return Refusal{400, "malformed HTTP request"};
  }
  return std::nullopt;
}

void ResponseHead(const Reply& reply, size_t bodySize, unsigned version, bool keepAlive, std::string& out) {
  auto number = [&out](size_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
  };
  auto header = [&out](std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  };
  out.clear();
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  number(static_cast<size_t>(reply.status));
  out += ' ';
  auto reason = http::obsolete_reason(static_cast<http::status>(reply.status));
  out.append(reason.data(), reason.size());
  out += "\r\n";
  header("Server", "velgrim-server");
  header("Content-Type", reply.contentType);
  if (!reply.location.empty()) header("Location", reply.location);
  if (!reply.allow.empty()) header("Allow", reply.allow);
  if (!reply.cacheControl.empty()) header("Cache-Control", reply.cacheControl);
  out += "Content-Length: ";
  number(bodySize);
  out += "\r\n";
  // HTTP/1.1 keeps a connection open by default and HTTP/1.0 closes it, so the header is sent only
  // to depart from the default.
  if (version >= 11 && !keepAlive) header("Connection", "close");
  if (version < 11 && keepAlive) header("Connection", "keep-alive");
  out += "\r\n";
}

}  // namespace velgrim::server
