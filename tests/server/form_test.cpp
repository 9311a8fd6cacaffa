/*
 * Feeds encoded request bodies to the form parser and raw bytes to the UTF-8 checks, and compares
 * the results with fixed expectations. A parse gives either a map of decoded fields or an empty
 * result with the reason in the error string, so the refusal cases check both. The tables pair
 * each input with its outcome, and a new rule needs just a new row.
 */
#include <gtest/gtest.h>

#include "server/form.h"

namespace velgrim::server {
namespace {

TEST(Form, DecodesWhatClientsSend) {
  std::string error;
  auto f = ParseForm("table=useVelgrim&name=J%C3%BCrgen+K&avatar=http%3A%2F%2Fa.b%2Fc%3Fd%3De&empty=&flag", {}, &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->at("table"), "useVelgrim");
  EXPECT_EQ(f->at("name"), "J\xC3\xBCrgen K");
  EXPECT_EQ(f->at("avatar"), "http://a.b/c?d=e");
  EXPECT_EQ(f->at("empty"), "");
  EXPECT_EQ(f->at("flag"), "");
  EXPECT_TRUE(ParseForm("", {}, &error)->empty());
  // Empty pieces between or after separators are skipped and not counted as fields, so two remain
  // here.
  EXPECT_EQ(ParseForm("a=1&&b=2&", {}, &error)->size(), 2u);
  // Round trip through our own encoder.
  std::string odd = "x;y\n\"'%&=+ \xE2\x82\xAC";
  EXPECT_EQ(ParseForm("v=" + UrlEncode(odd), {}, &error)->at("v"), odd);
}

TEST(Form, RefusesBrokenOrOversizedInput) {
  FormLimits limits;
  // Small limits keep the cases short: five fields exceed four, and 17 bytes exceed 16.
  limits.maxFields = 4;
  limits.maxValueBytes = 16;
  struct Case {
    std::string body;
    const char* reason;
  };
  const Case cases[] = {
      {"a=%4", "bad encoding in a"},
      {"a=%zz", "bad encoding in a"},
      {"a=1&a=2", "field a repeated"},
      {"a=1&b=2&c=3&d=4&e=5", "too many fields"},
      {"a=" + std::string(17, 'x'), "field a too long"},
      {"a=%FF%FE", "field a is not UTF-8"},
      {"%00=1", "bad field name"},
      {"a%3Bb=1", "bad field name"},
      {"=1", "bad field name"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseForm(c.body, limits, &error)) << c.body;
    EXPECT_EQ(error, c.reason) << c.body;
  }
}

TEST(Utf8, StrictValidation) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true},  // é, 中, an emoji
      {"\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9", true},
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong, three bytes
      {"\xED\xA0\x80", false},          // surrogate half
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xE4\xB8", false},              // cut short
      {"\x80", false},                  // stray continuation byte
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
  // The length counts characters, not bytes: two letters of two bytes each and a plain t make 5
  // bytes but 3 characters.
  EXPECT_EQ(Utf8Length("\xC3\xA9t\xC3\xA9"), 3u);
}

}  // namespace
}  // namespace velgrim::server
