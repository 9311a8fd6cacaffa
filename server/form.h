#pragma once
// Decoding of URL-encoded form bodies and query strings, with hard bounds, and UTF-8 checks.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velgrim::server {

struct FormLimits {
  size_t maxFields = 32;
  size_t maxValueBytes = 4096;  // after decoding
};

// Field name -> decoded value. Fails (returns nullopt and sets `error` to a short reason without
// ";" or line breaks) on a broken %-escape, a repeated field, too many fields, a too-long value,
// or text that is not UTF-8.
using Form = std::map<std::string, std::string, std::less<>>;
std::optional<Form> ParseForm(std::string_view body, const FormLimits& limits, std::string* error);

// A field's value; empty when absent.
std::string_view FormValue(const Form& form, std::string_view name);
bool HasField(const Form& form, std::string_view name);
// application/x-www-form-urlencoded, or no type at all (some HTTP stacks send none with a form).
bool IsUrlEncodedType(std::string_view contentType);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);
// Code points in valid UTF-8 text.
size_t Utf8Length(std::string_view s);

// "%XX" escaping of everything but unreserved characters; what a client sends.
std::string UrlEncode(std::string_view s);

}  // namespace velgrim::server
