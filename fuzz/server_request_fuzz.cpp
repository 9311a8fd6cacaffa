// What the server makes of raw request bytes: the HTTP parser with the server's limits, then the
// routing and every check short of the store. Whatever comes in, the answer is a well-formed reply
// head, refusals carry no ';' or line break, and what reaches the store passed its rules.
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/http_request.h"
#include "server/service.h"
#include "server/share_icon.h"
#include "fuzz/server_world.h"

namespace http = boost::beast::http;
using namespace velgrim::server;

namespace {

using World = fuzz::ServerWorld;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string_view View(boost::beast::string_view s) { return {s.data(), s.size()}; }

World& TheWorld() {
  static fuzz::ServerWorld world("/", ShareIconPng());
  return world;
}

void CheckHead(const Reply& reply, size_t bodySize) {
  std::string head;
  ResponseHead(reply, bodySize, 11, true, head);
  size_t end = head.find("\r\n\r\n");
  Check(end != std::string::npos && end + 4 == head.size());
  for (size_t i = 0; i < end; ++i) {
    // No bare CR or LF inside a line: nothing from the request splits the reply.
    if (head[i] == '\r') Check(head[i + 1] == '\n');
    if (head[i] == '\n') Check(i > 0 && head[i - 1] == '\r');
  }
}

void CheckReply(const Reply& r) {
  Check(r.status >= 200 && r.status < 600);
  if (r.status >= 400 && r.contentType.rfind("text/plain", 0) == 0) {
    Check(r.body.rfind("Refused: ", 0) == 0 || r.body.rfind("Error: ", 0) == 0);
    Check(r.body.find_first_of(";\r\n") == std::string::npos);
  }
  CheckHead(r, r.body.size());
}

void CheckPost(const PlayerPost& p) {
  Check(!p.idUser.empty() && p.idUser.size() <= 128 && p.idUser != "Null");
  for (std::string_view s : {std::string_view(p.idUser), std::string_view(p.name), std::string_view(p.avatar)}) {
    Check(s.find_first_of(";\r\n") == std::string_view::npos);
  }
  Check(p.secretHash.size() == 64);
  Check(p.country == "Null" || (p.country.size() == 2 && p.country[0] >= 'A' && p.country[0] <= 'Z' &&
                                p.country[1] >= 'A' && p.country[1] <= 'Z'));
  Check(p.score >= 0 && p.score <= 1'000'000);
  for (int64_t n : {p.win, p.lose, p.fail}) Check(n >= 0 && n <= 10000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RequestLine line = ParseRequestLine(bytes);
  Check(line.method.size() <= 16 && line.path.size() <= 200);

  // Up to a few requests sent back to back on one connection.
  for (int message = 0; message < 4 && !bytes.empty(); ++message) {
    RequestParser parser;
    ConfigureParser(parser, 8192, 8192);
    parser.eager(true);
    boost::beast::error_code ec;
    while (!parser.is_done()) {
      size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
      bytes.remove_prefix(used);
      if (ec == http::error::need_more) {
        ec = {};  // nothing more is coming: the message ends short
        break;
      }
      if (ec || bytes.empty()) break;
    }
    if (!ec && !parser.is_done()) parser.put_eof(ec);
    if (ec) {
      if (auto refusal = ReadRefusal(ec)) CheckReply(Refuse(refusal->status, refusal->reason));
      return 0;
    }
    auto& req = parser.get();
    Request view;
    view.method = View(req.method_string());
    view.target = View(req.target());
    view.contentType = View(req[http::field::content_type]);
    view.body = req.body();
    view.remote = "127.0.0.1";
    Work work = world.service->Prepare(view);
    switch (work.kind) {
      case Work::Kind::kReply:
        CheckReply(work.reply);
        break;
      case Work::Kind::kPost:
        CheckPost(work.post);
        break;
      case Work::Kind::kBoard:
        Check(work.board.limit >= 1 && work.board.limit <= 30);
        break;
      case Work::Kind::kReady:
        break;
      case Work::Kind::kGraph:
        // The friends service's own target checks these calls in depth.
        Check(!work.graph.target.empty() && work.graph.limit >= 1 && work.graph.limit <= 30);
        break;
    }
  }
  return 0;
}
