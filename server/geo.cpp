/*
 * Finds the country a coordinate lies in from a table of bounding boxes and writes the answer as
 * XML. Load checks each row of the JSON file once, so Find can divide by a box's extent without
 * testing it. ParseLatLng yields the position Find takes, and GeocodeXml takes the pointer Find
 * returns, null meaning no country. That pointer refers into the table, which must outlive it.
 */
#include "server/geo.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/log.h"

namespace velgrim::server {
namespace {

bool ParseNumber(std::string_view s, double* out) {
  if (s.empty() || s.size() > 32) return false;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // from_chars skips no blanks and takes no leading plus, but it does accept inf and nan, hence
  // the finite test. It stops at the first foreign character, so "1.5x" fails the end test
  // although 1.5 is already in *out.
  auto r = std::from_chars(b, e, *out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(*out);
}

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

CountryTable::CountryTable(std::vector<CountryBox> boxes) : boxes_(std::move(boxes)) {}

CountryTable CountryTable::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(path + ": not valid JSON (" + vg::EscapeForLog(e.what(), 200) + ")");
  }
  if (!doc.is_object() || !doc.contains("boxes") || !doc["boxes"].is_array()) {
    throw std::runtime_error(path + ": needs an array \"boxes\"");
  }
  std::vector<CountryBox> boxes;
  for (size_t i = 0; i < doc["boxes"].size(); ++i) {
    const auto& row = doc["boxes"][i];
    std::string where = path + ": boxes[" + std::to_string(i) + "]";
    // The size is tested before any index, because reading past the end of a const JSON array is
    // undefined.
    if (!row.is_array() || row.size() != 6 || !row[0].is_string() || !row[1].is_string()) {
      throw std::runtime_error(where + ": want [code, name, south, west, north, east]");
    }
    CountryBox b;
    b.code = row[0].get<std::string>();
    b.name = row[1].get<std::string>();
    if (b.code.size() != 2 || b.code[0] < 'A' || b.code[0] > 'Z' || b.code[1] < 'A' || b.code[1] > 'Z') {
      throw std::runtime_error(where + ": code must be two capital letters");
    }
    for (int k = 2; k < 6; ++k) {
      if (!row[k].is_number()) throw std::runtime_error(where + ": coordinates must be numbers");
    }
    b.south = row[2].get<double>();
    b.west = row[3].get<double>();
    b.north = row[4].get<double>();
    b.east = row[5].get<double>();
    // South must lie below north, but west may exceed east. Equal edges are refused because Find
    // divides by half the height and half the width.
    if (!(b.south >= -90 && b.south < b.north && b.north <= 90 && b.west >= -180 && b.west <= 180 &&
          b.east >= -180 && b.east <= 180 && b.west != b.east)) {
      throw std::runtime_error(where + ": box out of range");
    }
    boxes.push_back(std::move(b));
  }
  return CountryTable(std::move(boxes));
}

const CountryBox* CountryTable::Find(double lat, double lng) const {
  const CountryBox* best = nullptr;
  double bestScore = 0;
  for (const auto& b : boxes_) {
    if (lat < b.south || lat > b.north) continue;
    double width = b.east - b.west;
    double dx = lng - b.west;
    // With west 170 and east -170 the width is -340, corrected to 20; longitude -175 gives dx
    // -345, corrected to 15, which is inside.
    if (width < 0) {  // crosses the 180th meridian
      width += 360;
      if (dx < 0) dx += 360;
    }
    if (dx < 0 || dx > width) continue;
    // u and v are offsets from the centre in half-heights and half-widths, so the score is 0 at
    // the centre, 1 at the middle of an edge and 2 at a corner, whatever the box's size. On a tie
    // the earlier box stays.
    double u = (lat - (b.south + b.north) / 2) / ((b.north - b.south) / 2);
    double v = (dx - width / 2) / (width / 2);
    double score = u * u + v * v;
    if (!best || score < bestScore) {
      best = &b;
      bestScore = score;
    }
  }
  return best;
}

// Only the first comma splits: "1,2,3" leaves "2,3" as the second number, which ParseNumber
// refuses. *lat and *lng may be overwritten even when the result is false.
bool ParseLatLng(std::string_view text, double* lat, double* lng) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  if (!ParseNumber(text.substr(0, comma), lat) || !ParseNumber(text.substr(comma + 1), lng)) return false;
  return *lat >= -90 && *lat <= 90 && *lng >= -180 && *lng <= 180;
}

std::string GeocodeXml(const CountryBox* found) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeocodeResponse>\n";
  if (!found) return xml + " <status>ZERO_RESULTS</status>\n</GeocodeResponse>\n";
  std::string name = Escape(found->name);
  xml += " <status>OK</status>\n <result>\n  <type>country</type>\n  <type>political</type>\n";
  xml += "  <formatted_address>" + name + "</formatted_address>\n";
  xml += "  <address_component>\n   <long_name>" + name + "</long_name>\n";
  xml += "   <short_name>" + Escape(found->code) + "</short_name>\n";
  xml += "   <type>country</type>\n   <type>political</type>\n  </address_component>\n";
  xml += " </result>\n</GeocodeResponse>\n";
  return xml;
}

std::string GeocodeInvalidXml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeocodeResponse>\n <status>INVALID_REQUEST</status>\n"
         "</GeocodeResponse>\n";
}

}  // namespace velgrim::server
