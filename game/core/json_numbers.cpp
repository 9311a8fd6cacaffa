/*
 * Checks the range in the JSON number's own wide type before narrowing, so the cast runs on a
 * value that fits and out stays untouched on a refusal.
 */
#include "game/core/json_numbers.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace velgrim {

std::string JsonToInt(const nlohmann::json& v, int& out) {
  if (!v.is_number()) return "has the wrong type";
  // Tested first because is_number_integer is true for unsigned values too, and one above the
  // int64_t range would wrap there.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)) return "is out of range";
    out = static_cast<int>(v.get<uint64_t>());
    return {};
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < INT_MIN || i > INT_MAX) return "is out of range";
    out = static_cast<int>(i);
    return {};
  }
  const double d = v.get<double>();
  // The negated range also refuses NaN. 1e3 passes as 1000; 2.5 fails the next test.
  if (!(d >= INT_MIN && d <= INT_MAX)) return "is out of range";
  if (d != std::trunc(d)) return "must be a whole number";
  out = static_cast<int>(d);
  return {};
}

std::string JsonToFloat(const nlohmann::json& v, float& out) {
  if (!v.is_number()) return "has the wrong type";
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    return "is out of range";
  out = static_cast<float>(d);
  return {};
}

}  // namespace velgrim
