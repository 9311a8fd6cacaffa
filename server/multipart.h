#pragma once
// multipart/form-data bodies (picture uploads), with hard bounds. The parts point into the body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velgrim::server {

struct MultipartPart {
  std::string name;         // of Content-Disposition
  std::string fileName;     // empty when the part is not a file
  std::string contentType;  // the part's own, as sent (not trusted)
  std::string_view data;
};

struct MultipartLimits {
  size_t maxParts = 8;
  size_t maxHeaderBytes = 1024;  // per part
};

// The boundary from a Content-Type of multipart/form-data; nullopt for anything else.
std::optional<std::string> MultipartBoundary(std::string_view contentType);

// nullopt with `error` set ("bad multipart", "too many parts") when the body breaks the format.
std::optional<std::vector<MultipartPart>> ParseMultipart(std::string_view body, std::string_view boundary,
                                                         const MultipartLimits& limits, std::string* error);

}  // namespace velgrim::server
