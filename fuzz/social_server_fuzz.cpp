// The friends service's side of the server short of the store: any method, address, query,
// token header, content type and body through the routing and every check, then the picture
// decoder, the square cut and the encoder on whatever upload gets through. Whatever comes in,
// a refusal is a JSON error of the graph's shape, and what would reach the store follows the
// rules: a hashed token, valid names and ids, bounded lists, pictures within their limits.
//
// Input: one byte choosing the method and address, one choosing the content type, then query,
// Authorization header and body separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/field_rules.h"
#include "server/form.h"
#include "server/http_request.h"
#include "server/multipart.h"
#include "server/picture.h"
#include "server/service.h"
#include "fuzz/server_world.h"

using namespace velgrim::server;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

fuzz::ServerWorld& TheWorld() {
  static fuzz::ServerWorld world("/vg/", {});
  return world;
}

constexpr std::string_view kMethods[] = {"GET", "POST", "HEAD", "PUT"};
constexpr std::string_view kPaths[] = {
    "login",      "logout",     "me",          "me/picture", "123456789012345/picture", "me/scores",
    "123456789012345/scores",   "app/scores",  "me/friends", "me/friends/remove",       "me/friendrequests",
    "me/shares",  "me/apprequests",            "me/photos",  "/me",                     "app/picture",
};
constexpr std::string_view kTypes[] = {"", "application/x-www-form-urlencoded", "multipart/form-data; boundary=XyZ",
                                       "multipart/form-data; boundary=\"a b\"", "text/plain",
                                       "multipart/form-data"};

bool IsHex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void CheckRefusal(const Reply& r) {
  Check(r.status >= 400 && r.status < 600);
  Check(r.contentType == "application/json; charset=utf-8");
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  Check(!j.is_discarded() && j.contains("error") && j["error"]["code"] == r.status);
  Check(j["error"]["message"].is_string() && !j["error"]["message"].get<std::string>().empty());
  for (char c : r.allow) Check(c != '\r' && c != '\n');
  std::string head;
  ResponseHead(r, r.body.size(), 11, true, head);
  Check(head.find("\r\n\r\n") + 4 == head.size());
}

void CheckPicture(std::string_view upload) {
  PictureLimits limits;
  std::string error;
  auto picture = DecodePicture(upload, limits, &error);
  if (!picture) {
    Check(error == "not a picture" || error == "picture too large");
    return;
  }
  Check(picture->width >= 1 && picture->height >= 1 && picture->width <= limits.maxSide &&
        picture->height <= limits.maxSide && uint64_t{picture->width} * picture->height <= limits.maxPixels);
  Check(picture->rgb.size() == size_t{picture->width} * picture->height * 3);
  DecodedPicture square = SquarePicture(*picture, 128);
  Check(square.width == 128 && square.height == 128 && square.rgb.size() == 128 * 128 * 3);
  std::string png = EncodePng(square);
  auto again = DecodePicture(png, limits, &error);
  Check(again && again->width == 128 && again->rgb == square.rgb);
}

void CheckCall(const GraphCall& c) {
  if (c.op == GraphOp::kLogin) {
    Check(IsDeviceId(c.idUser) && IsHex64(c.secretHash));
  } else {
    Check(IsHex64(c.tokenHash));
  }
  Check(!c.target.empty() && c.target.size() <= 64);
  Check(c.limit >= 1 && c.limit <= 30);
  Check(c.score >= 0 && c.score <= 1'000'000);
  if (c.op == GraphOp::kSetMe) Check(IsDisplayName(c.firstName) && c.firstName != "Null");
  if (c.op == GraphOp::kAddFriend) Check(c.code.empty() != c.id.empty());
  if (!c.code.empty()) Check(NormalInviteCode(c.code) == c.code);
  if (c.op == GraphOp::kAddFriend || c.op == GraphOp::kRemoveFriend) Check(c.id.empty() || IsAccountId(c.id));
  if (c.op == GraphOp::kShare) Check(IsWebAddress(c.link) && (c.picture.empty() || IsWebAddress(c.picture)));
  Check(c.to.size() <= kMaxRecipients);
  for (size_t i = 0; i < c.to.size(); ++i) {
    Check(IsAccountId(c.to[i]));
    for (size_t k = 0; k < i; ++k) Check(c.to[k] != c.to[i]);
  }
  if (c.op == GraphOp::kAppRequest) Check(!c.to.empty());
  Check(c.upload.empty() || c.op == GraphOp::kSetPicture || c.op == GraphOp::kPhoto);
  if (c.op == GraphOp::kSetPicture || c.op == GraphOp::kPhoto) CheckPicture(c.upload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::ServerWorld& world = TheWorld();
  std::string_view method = kMethods[data[0] & 3];
  std::string_view path = kPaths[(data[0] >> 2) % std::size(kPaths)];
  std::string_view type = kTypes[data[1] % std::size(kTypes)];
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto take = [&rest] {
    size_t nul = rest.find('\0');
    std::string_view piece = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    return piece;
  };
  std::string_view query = take();
  std::string_view authorization = take();
  std::string_view body = rest;

  std::string target = "/vg/graph/" + std::string(path);
  if (!query.empty()) target += "?" + std::string(query);
  Request req;
  req.method = method;
  req.target = target;
  req.contentType = type;
  req.body = body;
  req.remote = "127.0.0.1";
  req.authorization = authorization;
  Work w = world.service->Prepare(req);
  if (w.kind == Work::Kind::kGraph) {
    CheckCall(w.graph);
  } else {
    Check(w.kind == Work::Kind::kReply);
    CheckRefusal(w.reply);
  }

  // The multipart reader on its own: parts lie inside the body and stay within the bounds.
  std::string error;
  MultipartLimits limits;
  if (auto parts = ParseMultipart(body, "XyZ", limits, &error)) {
    Check(parts->size() <= limits.maxParts);
    for (const auto& p : *parts) {
      Check(p.data.data() >= body.data() && p.data.data() + p.data.size() <= body.data() + body.size());
    }
  } else {
    Check(error == "bad multipart" || error == "too many parts");
  }
  return 0;
}
