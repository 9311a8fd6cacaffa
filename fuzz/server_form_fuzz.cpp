// The server's URL-encoded form decoding: any bytes give a bounded form or a short reason, and a
// form survives being encoded and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/form.h"

using velgrim::server::Form;
using velgrim::server::FormLimits;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  FormLimits limits;
  std::string error;
  auto form = velgrim::server::ParseForm(body, limits, &error);
  if (!form) {
    // The reason goes into a refusal body and the log.
    Check(!error.empty() && error.size() <= 120 && error.find_first_of(";\r\n") == std::string::npos);
    return 0;
  }
  Check(form->size() <= limits.maxFields);
  std::string again;
  for (const auto& [name, value] : *form) {
    Check(!name.empty() && name.size() <= 64);
    for (char c : name) Check(c > 0x20 && c < 0x7F && c != ';');
    Check(value.size() <= limits.maxValueBytes && velgrim::server::IsValidUtf8(value));
    Check(velgrim::server::Utf8Length(value) <= value.size());
    if (!again.empty()) again += '&';
    again += velgrim::server::UrlEncode(name) + "=" + velgrim::server::UrlEncode(value);
  }
  auto reread = velgrim::server::ParseForm(again, limits, &error);
  Check(reread && *reread == *form);
  return 0;
}
