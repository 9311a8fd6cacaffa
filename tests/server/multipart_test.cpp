// multipart/form-data bodies of picture uploads: what a browser or an HTTP library sends is read,
// anything broken or unbounded is refused.
#include <gtest/gtest.h>

#include "server/multipart.h"

namespace velgrim::server {
namespace {

TEST(Multipart, BoundaryFromTheContentType) {
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=XyZ"), "XyZ");
  // The media type is matched without regard to case, and a semicolon inside quotes belongs to the
  // boundary instead of ending the parameter.
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data;boundary=\"a b;c\""), "a b;c");
  EXPECT_EQ(MultipartBoundary("multipart/form-data; charset=utf-8; boundary=q1"), "q1");
  for (const char* bad : {"multipart/form-data", "multipart/form-data; boundary=", "multipart/mixed; boundary=a",
                          "application/x-www-form-urlencoded", "multipart/form-data; boundary=\"open"}) {
    EXPECT_FALSE(MultipartBoundary(bad)) << bad;
  }
  // RFC 2046 allows a boundary at most 70 characters, so 71 is the shortest length that must be
  // refused.
  EXPECT_FALSE(MultipartBoundary("multipart/form-data; boundary=" + std::string(71, 'b')));
}

TEST(Multipart, PartsAndTheirData) {
  // The preamble before the first delimiter is dropped, and the line break before a delimiter
  // belongs to that delimiter, so the caption is "hello" without a trailing CRLF. The second part
  // spells its header name in lower case, which must still match.
  std::string body =
      "preamble\r\n--B\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\nhello\r\n"
      "--B\r\ncontent-disposition: form-data; name=\"image\"; filename=\"Screen shot.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--Bx\r\n--B--\r\n";
  std::string error;
  auto parts = ParseMultipart(body, "B", MultipartLimits{}, &error);
  ASSERT_TRUE(parts) << error;
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "caption");
  EXPECT_EQ((*parts)[0].data, "hello");
  EXPECT_EQ((*parts)[1].name, "image");
  EXPECT_EQ((*parts)[1].fileName, "Screen shot.png");
  EXPECT_EQ((*parts)[1].contentType, "image/png");
  // "--Bx" begins like the delimiter "--B" but goes on with another character, so the image data
  // runs on to the CRLF before "--B--".
  EXPECT_EQ((*parts)[1].data, "\x89PNG\r\n--Bx") << "a boundary-like line inside the data is data";
}

TEST(Multipart, BrokenBodiesAreRefused) {
  const std::string part = "--B\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\nxx\r\n";
  std::string many;
  // Each copy ends in CRLF, so the next delimiter starts on its own line. All nine parts are well
  // formed, which leaves their number as the only reason to refuse the body.
  for (int i = 0; i < 9; ++i) many += part;
  struct Case {
    const char* what;
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {"no delimiter", "just bytes", "bad multipart"},
      {"never closed", "--B\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\nxx", "bad multipart"},
      {"no disposition", "--B\r\nContent-Type: image/png\r\n\r\nxx\r\n--B--", "bad multipart"},
      {"not form-data", "--B\r\nContent-Disposition: attachment; name=\"image\"\r\n\r\nxx\r\n--B--", "bad multipart"},
      {"no name", "--B\r\nContent-Disposition: form-data\r\n\r\nxx\r\n--B--", "bad multipart"},
      {"header without colon", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\nbroken\r\n\r\nxx\r\n--B--",
       "bad multipart"},
      {"headers too long",
       "--B\r\nContent-Disposition: form-data; name=\"a\"\r\nX-Pad: " + std::string(2000, 'p') + "\r\n\r\nxx\r\n--B--",
       "bad multipart"},
      {"nine parts", many + "--B--", "too many parts"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseMultipart(c.body, "B", MultipartLimits{}, &error)) << c.what;
    // The exact text matters: exceeding the part count is reported differently from malformed
    // input, while an overlong header block counts as malformed.
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
}  // namespace velgrim::server
