/*
 * Checks the path from a position to the country code a client reads: ParseLatLng turns text into
 * coordinates, CountryTable::Find picks a box for them, and GeocodeXml writes that box as an XML
 * reply. CountryFromReply parses the reply again, so the city test compares both the box found and
 * the code that survives the round trip. The table comes from the countries.json asset, so a
 * change to that data can fail these tests without any code change.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "server/geo.h"
#include "tests/server/support.h"

namespace velgrim::server {
namespace {

// Reads a reply the way the game does: status first, then the first result's components,
// stopping after the first one typed "country".
std::string CountryFromReply(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return "not XML";
  auto status = doc.select_node("//status").node();
  // A missing status node also ends here: pugixml's empty handles return empty text, giving
  // "status " rather than a crash.
  if (std::string(status.first_child().value()) != "OK") return "status " + std::string(status.first_child().value());
  auto result = doc.select_node("//result").node();
  std::string candidate;
  for (auto child : result.children("address_component")) {
    // The flag is acted on only after the whole component is read, so short_name may stand before
    // or after the type. A component can carry several type elements, and one "country" among them
    // is enough.
    bool found = false;
    for (auto part : child.children()) {
      if (std::string(part.name()) == "short_name") candidate = part.first_child().value();
      if (std::string(part.name()) == "type" && std::string(part.first_child().value()) == "country") found = true;
    }
    if (found) return candidate;
  }
  // Reached when the status is OK but there is no result, or none of its components is typed
  // "country".
  return "no country";
}

TEST(Geo, CitiesLandInTheirCountry) {
  auto table = CountryTable::Load(test::AssetPath("countries.json"));
  struct Case {
    const char* city;
    double lat, lng;
    const char* code;
  };
  const Case cases[] = {
      {"Berlin", 52.52, 13.405, "DE"},     {"Paris", 48.857, 2.352, "FR"},       {"Madrid", 40.417, -3.704, "ES"},
      {"Rome", 41.903, 12.496, "IT"},      {"London", 51.507, -0.128, "GB"},     {"Warsaw", 52.23, 21.012, "PL"},
      {"Moscow", 55.756, 37.617, "RU"},    {"Istanbul", 41.008, 28.978, "TR"},   {"Hanoi", 21.028, 105.854, "VN"},
      {"Bangkok", 13.756, 100.502, "TH"},  {"Jakarta", -6.2, 106.816, "ID"},     {"Riyadh", 24.713, 46.675, "SA"},
      {"Tokyo", 35.676, 139.65, "JP"},     {"Seoul", 37.567, 126.978, "KR"},     {"Beijing", 39.904, 116.407, "CN"},
      {"Sao Paulo", -23.55, -46.633, "BR"}, {"New York", 40.713, -74.006, "US"}, {"Sydney", -33.869, 151.209, "AU"},
      {"Cairo", 30.044, 31.236, "EG"},     {"Lagos", 6.524, 3.379, "NG"},        {"Mexico City", 19.433, -99.133, "MX"},
      // Places inside a bigger neighbour's box.
      {"Cologne", 50.938, 6.96, "DE"},     {"Luxembourg", 49.611, 6.13, "LU"},   {"Zurich", 47.377, 8.54, "CH"},
      {"Brussels", 50.85, 4.352, "BE"},    {"Vienna", 48.208, 16.373, "AT"},     {"Seattle", 47.606, -122.332, "US"},
      {"Montreal", 45.502, -73.567, "CA"}, {"Busan", 35.18, 129.076, "KR"},      {"Fukuoka", 33.59, 130.402, "JP"},
      {"Anchorage", 61.218, -149.9, "US"}, {"Anadyr", 64.73, 177.5, "RU"},       {"Monaco", 43.738, 7.424, "MC"},
  };
  for (const auto& c : cases) {
    const CountryBox* b = table.Find(c.lat, c.lng);
    // ASSERT rather than EXPECT, because the next lines dereference the box.
    ASSERT_NE(b, nullptr) << c.city;
    EXPECT_EQ(b->code, c.code) << c.city;
    EXPECT_EQ(CountryFromReply(GeocodeXml(b)), c.code) << c.city;
  }
  // Open sea.
  EXPECT_EQ(table.Find(-40.0, -120.0), nullptr);
  EXPECT_EQ(CountryFromReply(GeocodeXml(nullptr)), "status ZERO_RESULTS");
  EXPECT_EQ(CountryFromReply(GeocodeInvalidXml()), "status INVALID_REQUEST");
}

TEST(Geo, NamesAreEscaped) {
  CountryBox b{"XX", "Tom & <Jerry>", 0, 0, 1, 1};
  // A raw <Jerry> would open an element that is never closed, so parsing would fail and this would
  // yield "not XML".
  EXPECT_EQ(CountryFromReply(GeocodeXml(&b)), "XX");
  EXPECT_NE(GeocodeXml(&b).find("Tom &amp; &lt;Jerry&gt;"), std::string::npos);
}

TEST(Geo, PositionText) {
  struct Case {
    const char* text;
    bool ok;
    double lat, lng;
  };
  // Latitude 91 and longitude 181 each lie one degree past the valid range. NaN needs its own row
  // because it compares false with everything, so a plain "greater than 90" test would let it
  // through.
  const Case cases[] = {
      {"52.52,13.405", true, 52.52, 13.405},
      {"-33.8688,151.2093", true, -33.8688, 151.2093},
      {"1E-05,-2.5E+01", true, 1e-5, -25},  // a float's shortest text can carry an exponent
      {"0,0", true, 0, 0},
      {"91,0", false, 0, 0},
      {"0,181", false, 0, 0},
      {"nan,0", false, 0, 0},
      {"52.52", false, 0, 0},
      {"52.52,13.4,1", false, 0, 0},
      {"52.52;13.4", false, 0, 0},
      {" 52.52,13.4", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    double lat = 0, lng = 0;
    EXPECT_EQ(ParseLatLng(c.text, &lat, &lng), c.ok) << c.text;
    // Refused rows hold placeholder zeros, so the outputs are compared only after a successful
    // parse.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(lat, c.lat);
      EXPECT_DOUBLE_EQ(lng, c.lng);
    }
  }
}

}  // namespace
}  // namespace velgrim::server
