#pragma once
// GetCountryPlayer: decides the player's two-letter country code once per start of the game,
// first guessed from the device language, then, when the player allows location, taken from the
// device position through a reverse-geocoding service. The code is kept under "CodeCountry" in
// the protected store, where the score requests read it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/device/device.h"

namespace velgrim {

// The device's location service as country detection uses it.
class LocationService {
 public:
  enum class Status { Stopped, Initializing, Running, Failed };
  virtual ~LocationService() = default;
  // The player allows location services for the game.
  virtual bool isEnabledByUser() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual Status status() const = 0;
  // The last known position (valid while Running).
  virtual vg::GeoPoint lastData() const = 0;
};

// The desktop's location: the device setting (vg::Device::Location()); enabled when a position
// is set, and running as soon as it is started.
class DeviceLocationService final : public LocationService {
 public:
  bool isEnabledByUser() const override { return vg::Device::Location().has_value(); }
  void Start() override;
  void Stop() override { running_ = false; }
  Status status() const override;
  vg::GeoPoint lastData() const override { return where_; }

 private:
  bool running_ = false;
  std::optional<vg::GeoPoint> started_;
  vg::GeoPoint where_;
};

class GetCountryPlayer : public vg::Component {
 public:
  // The persisted key the code is stored under.
  std::string nameVarCodeCountry = "CodeCountry";
  // The location source; null means the device's.
  LocationService* locationService = nullptr;

  // Device language (an ISO 639-1 code such as "de", or an English language name such as
  // "German") to its country code; "Null" for a language the table does not know.
  static const std::map<std::string, std::string>& COUTRY_CODES();
  static std::string ToCountryCode(std::string_view language);

  // The reverse-geocoding service's base address (a setting). Empty: the score server's base,
  // whose country endpoint answers from an offline table.
  static void SetGeocodingBase(const std::string& url);
  static std::string GeocodingBase();
  static std::string GeocodingRequestUrl(float latitude, float longitude);
  // The country code of a reverse-geocoding XML reply: the short name of the first address
  // component of the first result whose types include "country", when the status is "OK" and the
  // short name is two capital letters. nullopt for anything else (broken XML included).
  static std::optional<std::string> CountryFromGeocodeXml(std::string_view xml);
  // A float in the engine's default text form: the shortest decimal that reads back the same.
  static std::string FloatText(float value);

  void Start() override;
  vg::Routine getGeographicalCoordinates();

  // The routine ended having stored a code from the location (tests, diagnostics).
  bool locationResultStored() const { return locationStored_; }
  bool locationRoutineFinished() const { return locationFinished_; }

 private:
  LocationService& location();
  DeviceLocationService deviceLocation_;
  bool locationStored_ = false;
  bool locationFinished_ = false;
};

}  // namespace velgrim
