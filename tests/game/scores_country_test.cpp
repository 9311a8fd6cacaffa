// Country detection: the language guess, the reverse-geocoding reply, the location wait.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/scores/get_country_player.h"
#include "game/scores/score_service_client.h"
#include "scores_fixture.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

using scorestest::FrameLoop;
using scorestest::HttpReply;
using scorestest::Responder;

// Each row pairs a device language with the code the game uses. Those codes are the game's own, so
// "bg" gives "BJ". Case does not matter, a region suffix does not change the result ("pt-BR" gives
// "PT"), and a language without an entry gives the text "Null", not an empty string.
TEST(ScoresCountryTest, DeviceLanguagesMapToTheGamesCountryCodes) {
  struct Case { const char* language; const char* code; };
  const Case cases[] = {
      {"de", "DE"},      {"German", "DE"},  {"en", "US"},        {"bg", "BJ"},        {"Bulgarian", "BJ"},
      {"cs", "HK"},      {"el", "JR"},      {"fo", "FU"},        {"nl", "BE"},        {"eu", "US"},
      {"he", "IL"},      {"iw", "IL"},      {"nb", "NO"},        {"sr", "SP"},        {"uk", "UA"},
      {"ja", "JP"},      {"ar", "SA"},      {"vi", "VN"},        {"zh_TW", "CN"},     {"pt-BR", "PT"},
      {"DE", "DE"},      {"", "Null"},      {"xx", "Null"},      {"Klingon", "Null"}, {"Unknown", "Null"},
      {"Chinese (traditional)", "CN"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetCountryPlayer::ToCountryCode(c.language), c.code) << c.language;
}

// The long name gets a "-long" suffix, so a parser that read the wrong element would return
// "DE-long" instead of "DE" and fail the comparison. The types keep the order given.
std::string Component(const std::string& shortName, std::initializer_list<const char*> types) {
  std::string xml = "<address_component><long_name>" + shortName + "-long</long_name><short_name>" + shortName +
                    "</short_name>";
  for (const char* t : types) xml += std::string("<type>") + t + "</type>";
  return xml + "</address_component>";
}

// The results are pasted in as raw XML, so callers must pass complete result elements, or an empty
// string for a reply without any.
std::string Reply(const std::string& status, const std::string& results) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeocodeResponse>\n <status>" + status + "</status>\n" + results +
         "</GeocodeResponse>\n";
}

TEST(ScoresCountryTest, GeocodeRepliesGiveTheCountryOfTheFirstResult) {
  const std::string berlin = Component("Berlin", {"locality", "political"});
  const std::string germany = Component("DE", {"country", "political"});
  struct Case { const char* label; std::string xml; std::optional<std::string> code; };
  // An empty optional means that no country was found. The truncated row keeps 120 characters,
  // which ends inside the long name at "DE-l", so the status is still readable but the document
  // never closes.
  const Case cases[] = {
      {"country with a second type", Reply("OK", "<result>" + Component("FR", {"country", "political"}) + "</result>"), "FR"},
      {"after a city", Reply("OK", "<result>" + berlin + germany + "</result>"), "DE"},
      {"first result only",
       Reply("OK", "<result>" + berlin + "</result><result>" + germany + "</result>"), std::nullopt},
      {"the first country component wins",
       Reply("OK", "<result>" + germany + Component("AT", {"country"}) + "</result>"), "DE"},
      {"status not OK", Reply("ZERO_RESULTS", "<result>" + germany + "</result>"), std::nullopt},
      {"no status", "<GeocodeResponse><result>" + germany + "</result></GeocodeResponse>", std::nullopt},
      {"no result", Reply("OK", ""), std::nullopt},
      {"no country component", Reply("OK", "<result>" + berlin + "</result>"), std::nullopt},
      {"a country without a short name borrows none",
       Reply("OK", "<result>" + Component("BE", {"locality"}) +
                       "<address_component><type>country</type></address_component></result>"),
       std::nullopt},
      {"a short name that is no country code", Reply("OK", "<result>" + Component("Deutschland", {"country"}) + "</result>"),
       std::nullopt},
      {"lower-case code", Reply("OK", "<result>" + Component("de", {"country"}) + "</result>"), std::nullopt},
      {"truncated XML", Reply("OK", "<result>" + germany + "</result>").substr(0, 120), std::nullopt},
      {"not XML at all", "Refused: too many requests", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GetCountryPlayer::CountryFromGeocodeXml(c.xml), c.code) << c.label;
}

TEST(ScoresCountryTest, RequestCarriesShortestFloatTextAndNoKey) {
  // The base is static and outlives the test. This one ends in a slash and the score server base
  // below does not, yet both must give a single slash before "maps".
  GetCountryPlayer::SetGeocodingBase("http://geo.example:9/base/");
  // As a float 52.52 is slightly off the decimal value; the URL must carry the shortest digits
  // that read back as the same float.
  EXPECT_EQ(GetCountryPlayer::GeocodingRequestUrl(52.52f, 13.405f),
            "http://geo.example:9/base/maps/api/geocode/xml?latlng=52.52,13.405&sensor=true");
  // A tiny coordinate must stay in plain decimal notation, not turn into 1e-05.
  EXPECT_EQ(GetCountryPlayer::GeocodingRequestUrl(-33.8688f, 0.00001f),
            "http://geo.example:9/base/maps/api/geocode/xml?latlng=-33.8688,0.00001&sensor=true");
  // By default it is the score server's own country endpoint.
  GetCountryPlayer::SetGeocodingBase("");
  SetScoreServerBase("http://scores.example:8080/vg");
  EXPECT_EQ(GetCountryPlayer::GeocodingRequestUrl(1, 2),
            "http://scores.example:8080/vg/maps/api/geocode/xml?latlng=1,2&sensor=true");
  SetScoreServerBase("");
}

// A location service that reports "starting up" until a moment of game time.
class SlowLocation : public LocationService {
 public:
  // readyAt is an absolute game time, not a delay, so callers add the world's current time to it.
  SlowLocation(double readyAt, vg::GeoPoint where) : readyAt_(readyAt), where_(where) {}
  bool isEnabledByUser() const override { return true; }
  void Start() override { started_ = true; ++starts; }
  void Stop() override { started_ = false; ++stops; }
  Status status() const override {
    // Until Start is called the service reports Stopped, even when readyAt has already passed.
    if (!started_) return Status::Stopped;
    return vg::Time().time >= readyAt_ ? Status::Running : Status::Initializing;
  }
  vg::GeoPoint lastData() const override { return where_; }
  int starts = 0, stops = 0;

 private:
  double readyAt_;
  vg::GeoPoint where_;
  bool started_ = false;
};

class ScoresCountryStartTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // With no location service set, the detector goes by the device's location, so clearing it
    // here makes "location off" the default for each test.
    vg::Device::SetLocation(std::nullopt);
  }
  void TearDown() override {
    GetCountryPlayer::SetGeocodingBase("");
    vg::Device::SetLocation(std::nullopt);
    StateTest::TearDown();
  }
  std::string Stored() { return SaveLoadData::LoadData("CodeCountry", true); }

  // The returned pointer is borrowed from the world and is valid only until the caller destroys
  // the object. A location service passed in must outlive the detector.
  GetCountryPlayer* StartDetection(LocationService* location = nullptr) {
    auto* detector = loop.world.CreateObject("country")->AddComponent<GetCountryPlayer>();
    // Must be set before the step below, because Start runs in it.
    detector->locationService = location;
    loop.world.Step(1.0f / 60.0f);  // Start runs
    return detector;
  }

  FrameLoop loop;
};

TEST_F(ScoresCountryStartTest, LanguageGuessFillsOnlyAnEmptyOrNullCode) {
  struct Case { const char* locale; const char* stored; const char* expected; };
  const Case cases[] = {
      {"de_DE.UTF-8", nullptr, "DE"},  // first start, location off
      {"bg_BG.UTF-8", nullptr, "BJ"},
      {"C", "Null", "Null"},           // the device names no language: the guess is "Null" again
      {"de_DE.UTF-8", "Null", "DE"},
      {"de_DE.UTF-8", "FR", "FR"},     // an earlier result stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // The saved code survives from one row to the next, so it is removed first; a row with a null
    // stored value then really starts without one.
    SaveLoadData::DeleteVar("CodeCountry");
    if (c.stored) SaveLoadData::SaveData("CodeCountry", c.stored, true);
    SetDeviceLanguage(c.locale);
    GetCountryPlayer* detector = StartDetection();
    EXPECT_EQ(Stored(), c.expected);
    EXPECT_EQ(loop.world.routineCount(), 0u);  // location off: no routine
    loop.world.Destroy(&detector->object());
    loop.world.Step(1.0f / 60.0f);
  }
}

TEST_F(ScoresCountryStartTest, LocationStillStartingAfterTwentyChecksSendsNothing) {
  const std::string germany = Reply("OK", "<result>" + Component("DE", {"country"}) + "</result>");
  struct Case { double readyAt; bool requested; };
  // Checks run at 0, 1, … 19 s; at 20 s the counter is spent even if the service is up by then.
  const Case cases[] = {{19.5, false}, {18.5, true}, {0, true}};
  // With readyAt 18.5 the check at 19 s finds the service running and the request goes out. With
  // 19.5 that last check still sees it initializing, so nothing is sent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readyAt);
    Responder geo({{HttpReply(200, germany, "application/xml")}});
    GetCountryPlayer::SetGeocodingBase(geo.base());
    // "US" differs from the reply's "DE", so an overwrite shows, and being a real code it also
    // keeps the language guess from replacing it.
    SaveLoadData::SaveData("CodeCountry", "US", true);
    SlowLocation location(loop.world.time.time + c.readyAt, {52.52, 13.405});
    GetCountryPlayer* detector = StartDetection(&location);
    // At 0.05 game seconds a frame, the 20 s wait takes about 400 frames, or at least 0.8 s of
    // real time with the loop's 2 ms pauses.
    ASSERT_TRUE(loop.RunUntil([&] { return detector->locationRoutineFinished(); }, 20, 0.05f));
    EXPECT_EQ(geo.count(), c.requested ? 1u : 0u);
    EXPECT_EQ(Stored(), c.requested ? "DE" : "US");
    EXPECT_EQ(location.starts, 1);
    EXPECT_EQ(location.stops, 1);  // stopped on every path
    if (c.requested) {
      // rfind from position 0 tests for a prefix. The space at its end closes the request target,
      // so an extra parameter after "sensor" would fail here.
      EXPECT_EQ(geo.requests()[0].rfind("GET /maps/api/geocode/xml?latlng=52.52,13.405&sensor=true ", 0), 0u);
    }
    // The detector holds a plain pointer to the location object, which ends with this loop pass,
    // so the detector has to go first.
    loop.world.Destroy(&detector->object());
    loop.world.Step(1.0f / 60.0f);
  }
}

TEST_F(ScoresCountryStartTest, BadGeocodeRepliesKeepTheStoredCode) {
  struct Case { const char* label; std::string reply; };
  // The server error carries a well-formed body naming "FR", so only its HTTP status can be the
  // reason for rejecting it.
  const Case cases[] = {
      {"server error", HttpReply(500, Reply("OK", "<result>" + Component("FR", {"country"}) + "</result>"))},
      {"malformed XML", HttpReply(200, "<GeocodeResponse><status>OK</status><result><address_comp")},
      {"not OK", HttpReply(200, Reply("OVER_QUERY_LIMIT", ""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Responder geo({{c.reply}});
    GetCountryPlayer::SetGeocodingBase(geo.base());
    SaveLoadData::SaveData("CodeCountry", "US", true);
    // No service is passed below, so this device location is what makes the detector send a
    // request.
    vg::Device::SetLocation(vg::GeoPoint{48.85, 2.35});
    GetCountryPlayer* detector = StartDetection();
    ASSERT_TRUE(loop.RunUntil([&] { return detector->locationRoutineFinished(); }));
    // One request proves that the reply was fetched and turned down; without this check, a
    // detector that never asked would also leave "US" in place.
    EXPECT_EQ(geo.count(), 1u);
    EXPECT_FALSE(detector->locationResultStored());
    EXPECT_EQ(Stored(), "US");
    loop.world.Destroy(&detector->object());
    loop.world.Step(1.0f / 60.0f);
  }
}

}  // namespace
}  // namespace velgrim
