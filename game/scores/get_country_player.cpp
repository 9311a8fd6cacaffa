/*
 * Works out a country code for the player and saves it under nameVarCodeCountry. Start first saves
 * a guess from the device's language if no code is stored, then, where location is enabled, runs a
 * routine that takes the device's position, asks a reverse geocoding service about it and reads
 * the country from the XML reply. If a step of that routine fails, the stored code is left alone,
 * so the guess remains as the fallback.
 */
#include "game/scores/get_country_player.h"

#include <charconv>
#include <cstring>
#include <pugixml.hpp>

#include "engine/net/web_request.h"
#include "game/scores/score_service_client.h"
#include "game/state/save_load_data.h"

namespace velgrim {
namespace {

// Stays empty until SetGeocodingBase is called; GeocodingBase reads empty as a request for the
// score server's address.
std::string& GeocodingBaseSetting() {
  static std::string base;
  return base;
}

// Exactly two capital letters: "FR" passes, "fr" and "FRA" do not.
bool IsCountryCode(std::string_view s) {
  return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
}

bool Named(const pugi::xml_node& n, const char* name) {
  return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
}

// Searches depth first, so it finds the first such element in document order at any depth, or a
// null node if there is none.
pugi::xml_node FirstElement(const pugi::xml_node& root, const char* name) {
  return root.find_node([name](const pugi::xml_node& n) { return Named(n, name); });
}

// The device's language codes (ISO 639-1, a few with their older forms) by language name.
const std::map<std::string, std::string>& LanguageNames() {
  // Every name on the right must also be a key of COUTRY_CODES, because ToCountryCode looks it up
  // with at(), which throws on a missing key.
  static const std::map<std::string, std::string> names = {
      {"af", "Afrikaans"},  {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"},
      {"bg", "Bulgarian"},  {"ca", "Catalan"},    {"zh", "Chinese"},    {"cs", "Czech"},
      {"da", "Danish"},     {"nl", "Dutch"},      {"en", "English"},    {"et", "Estonian"},
      {"fo", "Faroese"},    {"fi", "Finnish"},    {"fr", "French"},     {"de", "German"},
      {"el", "Greek"},      {"he", "Hebrew"},     {"iw", "Hebrew"},     {"hu", "Hungarian"},
      {"is", "Icelandic"},  {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},
      {"ja", "Japanese"},   {"ko", "Korean"},     {"lv", "Latvian"},    {"lt", "Lithuanian"},
      {"no", "Norwegian"},  {"nb", "Norwegian"},  {"nn", "Norwegian"},  {"pl", "Polish"},
      {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},    {"sh", "Serbo-Croatian"},
      {"sr", "Serbo-Croatian"}, {"hr", "Serbo-Croatian"}, {"bs", "Serbo-Croatian"},
      {"sk", "Slovak"},     {"sl", "Slovenian"},  {"es", "Spanish"},    {"sv", "Swedish"},
      {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
  };
  return names;
}

}  // namespace

// ------------------------------------------------------------------ device location

void DeviceLocationService::Start() {
  // The position is asked for once, here, so status() goes straight to Running or Failed and never
  // reports Initializing. Setting running_ even without a position is what tells Failed from
  // Stopped.
  started_ = vg::Device::Location();
  if (started_) where_ = *started_;
  running_ = true;
}

LocationService::Status DeviceLocationService::status() const {
  if (!running_) return Status::Stopped;
  return started_ ? Status::Running : Status::Failed;
}

// ------------------------------------------------------------------ language guess

const std::map<std::string, std::string>& GetCountryPlayer::COUTRY_CODES() {
  // Several codes are the game's own (Bulgarian "BJ", Czech "HK", Faroese "FU", Greek "JR"):
  // boards group players by them, so they stay as the game has always sent them.
  static const std::map<std::string, std::string> codes = {
      {"Afrikaans", "ZA"},  {"Arabic", "SA"},     {"Basque", "US"},     {"Belarusian", "BY"},
      {"Bulgarian", "BJ"},  {"Catalan", "ES"},    {"Chinese", "CN"},    {"Czech", "HK"},
      {"Danish", "DK"},     {"Dutch", "BE"},      {"English", "US"},    {"Estonian", "EE"},
      {"Faroese", "FU"},    {"Finnish", "FI"},    {"French", "FR"},     {"German", "DE"},
      {"Greek", "JR"},      {"Hebrew", "IL"},     {"Hungarian", "HU"},  {"Icelandic", "IS"},
      {"Indonesian", "ID"}, {"Italian", "IT"},    {"Japanese", "JP"},   {"Korean", "KR"},
      {"Latvian", "LV"},    {"Lithuanian", "LT"}, {"Norwegian", "NO"},  {"Polish", "PL"},
      {"Portuguese", "PT"}, {"Romanian", "RO"},   {"Russian", "RU"},    {"Serbo-Croatian", "SP"},
      {"Slovak", "SK"},     {"Slovenian", "SI"},  {"Spanish", "ES"},    {"Swedish", "SE"},
      {"Thai", "TH"},       {"Turkish", "TR"},    {"Ukrainian", "UA"},  {"Vietnamese", "VN"},
      {"Chinese (simplified)", "CN"}, {"Chinese (traditional)", "CN"}, {"Unknown", "Null"},
  };
  return codes;
}

// Tries the text as a language name first, then as a locale code. For "pt-BR" the loop stops at
// the hyphen, "pt" gives "Portuguese" and that gives "PT": the region part plays no role. Text
// matching neither way gives "Null".
std::string GetCountryPlayer::ToCountryCode(std::string_view language) {
  const auto& codes = COUTRY_CODES();
  if (auto it = codes.find(std::string(language)); it != codes.end()) return it->second;
  // A locale-style code: "de", "DE", "zh_TW", "pt-BR".
  std::string iso;
  for (char c : language) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    iso.push_back(c);
  }
  const auto& names = LanguageNames();
  if (auto n = names.find(iso); n != names.end()) return codes.at(n->second);
  return "Null";
}

// ------------------------------------------------------------------ reverse geocoding

void GetCountryPlayer::SetGeocodingBase(const std::string& url) { GeocodingBaseSetting() = url; }

std::string GetCountryPlayer::GeocodingBase() {
  const std::string& set = GeocodingBaseSetting();
  return set.empty() ? ScoreServerBase() : set;
}

// Fixed format without a precision writes the shortest digits that read back as the same float,
// with no exponent. Unlike printf, to_chars ignores the locale, so no decimal comma can get mixed
// up with the comma between the two coordinates.
std::string GetCountryPlayer::FloatText(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string GetCountryPlayer::GeocodingRequestUrl(float latitude, float longitude) {
  // Trailing slashes are dropped because the path appended below starts with its own.
  std::string base = GeocodingBase();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/maps/api/geocode/xml?latlng=" + FloatText(latitude) + "," + FloatText(longitude) + "&sensor=true";
}

std::optional<std::string> GetCountryPlayer::CountryFromGeocodeXml(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return std::nullopt;
  pugi::xml_node status = FirstElement(doc, "status");
  // pugixml returns an empty string, not null, for a missing child, so an empty status element
  // simply fails the comparison.
  if (!status || std::strcmp(status.first_child().value(), "OK") != 0) return std::nullopt;
  // Only the first result is read. If there is none, the null node has no children and the loop is
  // skipped.
  pugi::xml_node result = FirstElement(doc, "result");
  for (pugi::xml_node component : result.children("address_component")) {
    // The short name is the component's own: a country component without one names nothing,
    // rather than borrowing the city's from the component before it.
    std::string candidate;
    // The decision waits until all parts are read, since a component may have several type
    // elements and its short name may stand before or after them.
    bool country = false;
    for (pugi::xml_node part : component.children()) {
      if (Named(part, "short_name")) {
        candidate = part.first_child().value();
      } else if (Named(part, "type") && std::strcmp(part.first_child().value(), "country") == 0) {
        country = true;
      }
    }
    if (country) {
      // The first country component settles the answer: with a malformed code the search ends
      // instead of going on to later components.
      if (IsCountryCode(candidate)) return candidate;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ the component

LocationService& GetCountryPlayer::location() { return locationService ? *locationService : deviceLocation_; }

void GetCountryPlayer::Start() {
  // "Null" is also what an unknown language saves, so in that case the guess is made again at the
  // next start.
  std::string stored = SaveLoadData::LoadData(nameVarCodeCountry, true);
  if (stored.empty() || stored == "Null")
    SaveLoadData::SaveData(nameVarCodeCountry, ToCountryCode(vg::Device::InterfaceLanguage()), true);
  if (location().isEnabledByUser()) StartRoutine(getGeographicalCoordinates());
}

// Waits for the position in steps of one second, 20 at most, then sends a single request. Each way
// out sets locationFinished_, while locationStored_ is set only once a code from the reply has
// been saved.
vg::Routine GetCountryPlayer::getGeographicalCoordinates() {
  LocationService& service = location();
  service.Start();
  int checks = 20;
  while (service.status() == LocationService::Status::Initializing && checks > 0) {
    co_await vg::WaitSeconds(1);
    --checks;
  }
  if (checks == 0 || service.status() != LocationService::Status::Running) {
    service.Stop();
    locationFinished_ = true;
    co_return;
  }
  // The position is copied out before Stop, and the service is not kept running during the web
  // request.
  const vg::GeoPoint where = service.lastData();
  service.Stop();
  auto request = vg::WebRequest::Get(
      GeocodingRequestUrl(static_cast<float>(where.latitude), static_cast<float>(where.longitude)));
  co_await request;
  if (request->ok()) {
    // A reply that arrives but names no valid country leaves the earlier code in place.
    if (auto code = CountryFromGeocodeXml(request->text())) {
      SaveLoadData::SaveData(nameVarCodeCountry, *code, true);
      locationStored_ = true;
    }
  }
  locationFinished_ = true;
}

}  // namespace velgrim
