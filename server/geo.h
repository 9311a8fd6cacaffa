#pragma once
// Offline country detection: a table of country bounding boxes answers the reverse-geocoding
// request the game sends, in the XML form the game reads.
#include <string>
#include <string_view>
#include <vector>

namespace velgrim::server {

struct CountryBox {
  std::string code;  // two capital letters
  std::string name;
  double south = 0, west = 0, north = 0, east = 0;  // degrees; west > east crosses the 180th meridian
};

class CountryTable {
 public:
  // JSON: {"boxes": [["DE", "Germany", south, west, north, east], ...]}; a country may have
  // several boxes. Throws std::runtime_error with a one-line reason.
  static CountryTable Load(const std::string& path);
  explicit CountryTable(std::vector<CountryBox> boxes);
  CountryTable() = default;

  // Boxes overlap near borders; the point goes to the box it sits most centrally in, which lets
  // small countries win inside their big neighbours' boxes. nullptr over open sea.
  const CountryBox* Find(double lat, double lng) const;
  size_t size() const { return boxes_.size(); }

 private:
  std::vector<CountryBox> boxes_;
};

// "latlng=LAT,LNG" (decimal, exponent allowed) within [-90, 90] and [-180, 180].
bool ParseLatLng(std::string_view text, double* lat, double* lng);

// Reply bodies: status "OK" with one result holding the country component, "ZERO_RESULTS"
// for no country, "INVALID_REQUEST" for a request without a usable position.
std::string GeocodeXml(const CountryBox* found);
std::string GeocodeInvalidXml();

}  // namespace velgrim::server
