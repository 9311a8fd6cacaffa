#pragma once
// A request as the service sees it, and its reply.
#include <string>
#include <string_view>

namespace velgrim::server {

struct Request {
  std::string_view method;
  std::string_view target;  // path and query
  std::string_view contentType;
  std::string_view body;
  std::string_view remote;  // client address, for the per-address limit
  std::string_view authorization;  // the Authorization header (the friends service's token)
};

struct Reply {
  int status = 200;
  std::string_view contentType = "text/plain; charset=utf-8";  // always a literal
  std::string body;
  std::string location;     // redirect target
  std::string allow;        // for 405
  std::string cacheControl;
  std::string note;         // short reason for the request log; never a secret or a body
};

}  // namespace velgrim::server
