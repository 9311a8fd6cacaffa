/*
 * Reads multipart/form-data bodies. MultipartBoundary takes the boundary from the Content-Type
 * header, and ParseMultipart uses it to cut the body into parts, going from delimiter to
 * delimiter. Both lean on Parameter for the "; key=value" pieces of a header. One malformed part
 * fails the whole body, so a caller never gets a partial list.
 */
#include "server/multipart.h"

#include <algorithm>
#include <cctype>

namespace velgrim::server {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of `key` among "; key=value" parameters, quoted or not; nullopt when absent or broken.
std::optional<std::string> Parameter(std::string_view header, std::string_view key) {
  size_t pos = header.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = Trim(header.substr(pos + 1));
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // Only the name found is lowered, so `key` must be given in lower case. The first match wins.
    std::string name = Lower(Trim(rest.substr(0, eq)));
    std::string_view value = Trim(rest.substr(eq + 1));
    std::string out;
    size_t used;
    if (!value.empty() && value[0] == '"') {
      size_t close = value.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      out.assign(value.substr(1, close - 1));
      used = close + 1;
    } else {
      used = std::min(value.find(';'), value.size());
      out.assign(Trim(value.substr(0, used)));
    }
    if (name == key) return out;
    // The search resumes behind the value, so a semicolon inside quotes does not split it. In
    // `form-data; name="a;b"; filename="c"` the value starts at 16, its closing quote gives used =
    // 5, and pos becomes 21, the semicolon before filename.
    size_t next = value.find(';', used);
    if (next == std::string_view::npos) return std::nullopt;
    pos = static_cast<size_t>(value.data() + next - header.data());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
  std::string type = Lower(Trim(contentType.substr(0, contentType.find(';'))));
  if (type != "multipart/form-data") return std::nullopt;
  auto b = Parameter(contentType, "boundary");
  // 70 characters is the longest boundary MIME allows. Its case is kept, unlike that of the media
  // type, because it must match the body byte for byte.
  if (!b || b->empty() || b->size() > 70) return std::nullopt;
  for (char c : *b) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return std::nullopt;
  }
  return b;
}

std::optional<std::vector<MultipartPart>> ParseMultipart(std::string_view body, std::string_view boundary,
                                                         const MultipartLimits& limits, std::string* error) {
  auto fail = [error](const char* why) -> std::optional<std::vector<MultipartPart>> {
    *error = why;
    return std::nullopt;
  };
  std::string delimiter = "--" + std::string(boundary);
  // The body starts with the first delimiter (a preamble is allowed before a CRLF-delimiter).
  size_t pos;
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    size_t at = body.find("\r\n" + delimiter);
    if (at == std::string_view::npos) return fail("bad multipart");
    pos = at + 2 + delimiter.size();
  }
  std::string next = "\r\n" + delimiter;
  std::vector<MultipartPart> parts;
  for (;;) {
    // At the top of each round pos stands just behind a delimiter. Whatever follows the closing
    // one is ignored, and a body with only that gives an empty list.
    if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
    // Transport padding after the delimiter, then its line break.
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return fail("bad multipart");
    pos += 2;
    // Tested after the closing delimiter, so exactly maxParts parts are still accepted.
    if (parts.size() >= limits.maxParts) return fail("too many parts");
    size_t headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string_view::npos || headersEnd - pos > limits.maxHeaderBytes) return fail("bad multipart");
    MultipartPart part;
    bool disposition = false;
    std::string_view headers = body.substr(pos, headersEnd - pos);
    while (!headers.empty()) {
      size_t eol = std::min(headers.find("\r\n"), headers.size());
      std::string_view line = headers.substr(0, eol);
      // The last header line has no line break of its own here, hence the cap at what is left.
      headers.remove_prefix(std::min(eol + 2, headers.size()));
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) return fail("bad multipart");
      std::string name = Lower(Trim(line.substr(0, colon)));
      std::string_view value = Trim(line.substr(colon + 1));
      if (name == "content-disposition") {
        // A second Content-Disposition is refused, so a part cannot have two names.
        if (Lower(Trim(value.substr(0, value.find(';')))) != "form-data" || disposition) return fail("bad multipart");
        auto field = Parameter(value, "name");
        if (!field) return fail("bad multipart");
        part.name = *field;
        part.fileName = Parameter(value, "filename").value_or("");
        disposition = true;
      } else if (name == "content-type") {
        part.contentType.assign(value);
      }
    }
    if (!disposition) return fail("bad multipart");
    size_t dataStart = headersEnd + 4;
    // A delimiter is followed by "--" or by a line break (after optional padding); anything else
    // after those bytes is still data.
    size_t dataEnd = dataStart;
    // With boundary "b", the data "hi", CRLF, "--bc", CRLF, "--b--" matches first at offset 2,
    // where "c" follows, so the search goes on; the match at 8 is followed by "--", and the part
    // holds 8 bytes. The CRLF before a delimiter belongs to the delimiter.
    for (;; ++dataEnd) {
      dataEnd = body.find(next, dataEnd);
      if (dataEnd == std::string_view::npos) return fail("bad multipart");
      size_t after = dataEnd + next.size();
      if (body.substr(after, 2) == "--") break;
      while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) ++after;
      if (body.substr(after, 2) == "\r\n") break;
    }
    part.data = body.substr(dataStart, dataEnd - dataStart);
    parts.push_back(std::move(part));
    // Goes back to just behind the delimiter, before any padding, so that the next round tells a
    // closing delimiter from another part.
    pos = dataEnd + next.size();
  }
}

}  // namespace velgrim::server
