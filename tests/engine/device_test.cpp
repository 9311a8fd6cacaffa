/*
 * Checks the engine's device layer against real temporary folders, environment variables and child
 * processes. The id tests write a file by hand, load it and compare the returned id, the file, the
 * store's copy and the number of lines logged. Parsing and calendar tests walk tables of input and
 * expected result. Device keeps its clock, location, headless flag and remembered id for the whole
 * process, so tests that change these set what they need first and put a neutral value back at the
 * end. The opener tests place a fake xdg-open first on PATH and read back what it was given.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "engine/core/world.h"
#include "engine/device/device.h"
#include "engine/device/process.h"
#include "engine/store/settings_store.h"
#include "engine/store_test_util.h"

using namespace vg;
using vgtest::TempDir;

namespace {

// regex_match must cover the whole string, so a 33rd digit or a line end left on the id fails
// here.
bool IsId(const std::string& s) { return std::regex_match(s, std::regex("[0-9a-f]{32}")); }

TEST(DeviceId, MadeOnceAndKeptAcrossRuns) {
  TempDir tmp;
  std::string error;
  // The first call finds an empty folder and has to create the file; the two repeated calls below
  // can then only agree by reading it back.
  std::string first = Device::LoadOrCreateId(tmp.path(), &error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(IsId(first)) << first;
  EXPECT_EQ(vgtest::ReadFile(tmp / Device::kIdFileName), first + "\n");
  // Mode 0600 lets the owner read and write the file and gives group and others nothing.
  EXPECT_EQ(vgtest::Mode(tmp / Device::kIdFileName), 0600u);
  EXPECT_EQ(Device::LoadOrCreateId(tmp.path()), first);
  EXPECT_EQ(Device::LoadOrCreateId(tmp.path()), first);
  TempDir other;
  EXPECT_NE(Device::LoadOrCreateId(other.path()), first);  // 128 random bits
}

TEST(DeviceId, MalformedFileIsReplacedByANewId) {
  // Most rows are one step away from a valid id, so each pins down one rule. The last row has 16
  // digits, a zero byte and 15 digits, 32 bytes in all. It needs the explicit length because a
  // plain literal would end at the zero byte. Its literal is split after \0 because the digits
  // that follow would otherwise be read as part of the octal escape.
  const std::string cases[] = {
      "",
      "not an id",
      "0123456789abcdef0123456789abcde",           // 31 digits
      "0123456789abcdef0123456789abcdef0",         // 33 digits
      "0123456789ABCDEF0123456789ABCDEF",          // upper case is not how we write it
      " 0123456789abcdef0123456789abcdef",
      "0123456789abcdef0123456789abcdeg",
      std::string(400, 'a'),
      std::string("0123456789abcdef\0" "0123456789abcde", 32),
  };
  for (const std::string& bad : cases) {
    // A new folder for each row keeps the good id written for one row from being found by the
    // next.
    TempDir tmp;
    vgtest::WriteFile(tmp / Device::kIdFileName, bad);
    vgtest::StderrCapture capture;
    std::string id = Device::LoadOrCreateId(tmp.path());
    // Stop comes before the second load below, so the single expected line belongs to the
    // replacement alone.
    EXPECT_EQ(vgtest::StderrCapture::Lines(capture.Stop()), 1);
    EXPECT_TRUE(IsId(id)) << id;
    EXPECT_EQ(vgtest::ReadFile(tmp / Device::kIdFileName), id + "\n");
    // Loading again returns the same id, which shows that the replacement was stored and not just
    // returned.
    EXPECT_EQ(Device::LoadOrCreateId(tmp.path()), id);
  }
}

TEST(DeviceId, AcceptsTheFileWithOrWithoutLineEnd) {
  TempDir tmp;
  const std::string id = "00112233445566778899aabbccddeeff";
  // The three contents are 32, 33 and 34 bytes long. A line end after the digits is dropped, while
  // the leading space in the malformed cases above is not forgiven.
  for (const std::string& content : {id, id + "\n", id + "\r\n"}) {
    vgtest::WriteFile(tmp / Device::kIdFileName, content);
    EXPECT_EQ(Device::LoadOrCreateId(tmp.path()), id);
  }
}

TEST(DeviceId, UnwritableFolderStillGivesAnIdForThisRun) {
  TempDir tmp;
  vgtest::StderrCapture capture;
  std::string error;
  // The folder does not exist, so the id cannot be stored. The caller still gets a well-formed id,
  // and the error text is what tells it that this id will not last.
  std::string id = Device::LoadOrCreateId(tmp / "missing/folder", &error);
  capture.Stop();
  EXPECT_TRUE(IsId(id));
  EXPECT_FALSE(error.empty());
}

TEST(DeviceId, UniqueIdentifierLivesInTheStoresFolder) {
  TempDir tmp;
  ASSERT_TRUE(Settings::Open(tmp.path()));
  // Drops an id remembered from an earlier test, so that the next call has to look in the folder
  // of the store just opened.
  Device::ForgetIdentifier();
  std::string id = Device::UniqueIdentifier();
  EXPECT_EQ(vgtest::ReadFile(tmp / Device::kIdFileName), id + "\n");
  // Forgetting again forces a second read from disk; without it the next check could pass on the
  // remembered value.
  Device::ForgetIdentifier();
  EXPECT_EQ(Device::UniqueIdentifier(), id);
  // Another data folder is another device; back in the first, its id again.
  TempDir other;
  // ForgetIdentifier is deliberately not called here: opening a store in another folder must be
  // enough to make the remembered id stale. The same holds when the first folder is opened again
  // below.
  ASSERT_TRUE(Settings::Open(other.path()));
  std::string otherId = Device::UniqueIdentifier();
  EXPECT_NE(otherId, id);
  EXPECT_EQ(vgtest::ReadFile(other / Device::kIdFileName), otherId + "\n");
  ASSERT_TRUE(Settings::Open(tmp.path()));
  EXPECT_EQ(Device::UniqueIdentifier(), id);
  // Closes the store and forgets the id, so that later tests do not inherit either from this
  // folder.
  Settings::Close();
  Device::ForgetIdentifier();
}

// The id file and its copy in the folder's store restore each other; the file wins when both
// hold an id.
TEST(DeviceId, FileAndTheStoresCopyRestoreEachOther) {
  TempDir tmp;
  ASSERT_TRUE(Settings::Open(tmp.path()));
  const std::string id = Device::LoadOrCreateId(tmp.path());
  // With a store open on the same folder, creating the id also writes the copy under kIdStoreKey.
  EXPECT_EQ(Settings::Instance().GetString(Device::kIdStoreKey), id);

  // Cutting the file to 20 of its 32 digits makes it malformed. Here the store still holds the id,
  // so the file is repaired with the old id and no new one is made. That costs one log line.
  vgtest::WriteFile(tmp / Device::kIdFileName, id.substr(0, 20));
  vgtest::StderrCapture capture;
  EXPECT_EQ(Device::LoadOrCreateId(tmp.path()), id);
  EXPECT_EQ(vgtest::StderrCapture::Lines(capture.Stop()), 1);
  EXPECT_EQ(vgtest::ReadFile(tmp / Device::kIdFileName), id + "\n");

  // An old store without the copy gets it from the file, quietly.
  Settings::Instance().DeleteKey(Device::kIdStoreKey);
  vgtest::StderrCapture quiet;
  EXPECT_EQ(Device::LoadOrCreateId(tmp.path()), id);
  EXPECT_EQ(quiet.Stop(), "");
  EXPECT_EQ(Settings::Instance().GetString(Device::kIdStoreKey), id);

  const std::string other = "00112233445566778899aabbccddeeff";
  // Both places now hold a well-formed id and they disagree. The file's id is returned, the
  // store's copy is overwritten with it, and the change is logged once.
  vgtest::WriteFile(tmp / Device::kIdFileName, other);
  vgtest::StderrCapture differs;
  EXPECT_EQ(Device::LoadOrCreateId(tmp.path()), other);
  EXPECT_EQ(vgtest::StderrCapture::Lines(differs.Stop()), 1);
  EXPECT_EQ(Settings::Instance().GetString(Device::kIdStoreKey), other);
  Settings::Close();
}

TEST(DeviceLanguage, TwoLetterCodeFromTheLocale) {
  // The code is the part before the first separator, in lower case, and it must be exactly two
  // letters: "EN_us" gives "en", while "fil_PH" has three letters and "1a_XX" starts with a digit,
  // so both give nothing. "C" and "POSIX" name no language.
  struct Case {
    const char* locale;
    const char* code;
  } cases[] = {
      {"de_DE.UTF-8", "de"}, {"fr", "fr"},      {"pt_BR", "pt"},       {"sr@latin", "sr"}, {"EN_us", "en"},
      {"zh-Hans", "zh"},     {"C", ""},         {"POSIX", ""},         {"C.UTF-8", ""},    {"fil_PH", ""},
      {"", ""},              {"1a_XX", ""},     {"vi_VN.UTF-8", "vi"},
  };
  for (const auto& c : cases) EXPECT_EQ(Device::LanguageFromLocale(c.locale), c.code) << c.locale;
}

TEST(DeviceLanguage, LcAllThenLcMessagesThenLang) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    const char* code;
  } cases[] = {
      {"ja_JP.UTF-8", "de_DE", "fr_FR", "ja"},
      {"", "de_DE", "fr_FR", "de"},
      {nullptr, nullptr, "ko_KR.UTF-8", "ko"},
      {nullptr, nullptr, nullptr, ""},
      {"C", "de_DE", "fr_FR", ""},  // the first set variable decides, even when it names none
  };
  for (const auto& c : cases) {
    // Each row sets up all three variables, so the locale of the machine running the test cannot
    // leak in. An empty LC_ALL counts as not set, which is why the second row falls through to
    // LC_MESSAGES.
    vgtest::EnvVar all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
    EXPECT_EQ(Device::InterfaceLanguage(), c.code);
  }
}

TEST(DeviceClock, FixedTimeWithItsWeekdayAndBackToTheSystem) {
  // The weekday passed in is 0, yet Now must report 4: it is worked out from the date, so callers
  // need not supply a right one.
  Device::SetFixedLocalTime({2019, 3, 7, 23, 59, 58, /*weekday ignored*/ 0});
  LocalTime t = Device::Now();
  EXPECT_EQ(t, (LocalTime{2019, 3, 7, 23, 59, 58, 4}));  // a Thursday
  int calls = 0;
  // The clock captures a local counter by reference, so it has to be replaced before this test
  // returns; UseSystemClock below does that. One call to Now must ask the clock exactly once.
  Device::SetClock([&] {
    ++calls;
    return LocalTime{2030, 1, 1, 0, 0, 0, 2};
  });
  EXPECT_EQ(Device::Now().year, 2030);
  EXPECT_EQ(calls, 1);
  Device::UseSystemClock();
  LocalTime now = Device::Now();
  // The two clock readings may fall in different seconds, so just the year, day and weekday are
  // compared.
  LocalTime expected = FromUnixTime(static_cast<int64_t>(std::time(nullptr)));
  EXPECT_EQ(now.year, expected.year);
  EXPECT_EQ(now.day, expected.day);
  EXPECT_EQ(now.weekday, WeekdayOf(now.year, now.month, now.day));
}

TEST(DeviceClock, CalendarHelpers) {
  // Weekdays count from Sunday as 0, so Saturday is 6. The row for 1 March 1900 catches a wrong
  // leap rule: 28 February was a Wednesday (3) and 1900 had no 29th, so the answer is 4, where a
  // false leap day would give 5.
  struct Case {
    int y, m, d, weekday;
  } days[] = {{2000, 1, 1, 6}, {1970, 1, 1, 4}, {2024, 2, 29, 4}, {2026, 12, 23, 3}, {1900, 3, 1, 4}, {2100, 12, 31, 5}};
  for (const auto& c : days) EXPECT_EQ(WeekdayOf(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;

  // Covers the century rule (2000 has a 29 February, 1900 does not), months 0 and 13, the 31st of
  // a 30-day month, and each time field just outside its range. Year 0 is refused and 9999
  // accepted.
  struct Valid {
    LocalTime t;
    bool ok;
  } stamps[] = {
      {{2024, 2, 29, 12, 0, 0}, true},  {{2023, 2, 29, 12, 0, 0}, false}, {{1900, 2, 29, 0, 0, 0}, false},
      {{2000, 2, 29, 0, 0, 0}, true},   {{2020, 13, 1, 0, 0, 0}, false},  {{2020, 0, 1, 0, 0, 0}, false},
      {{2020, 4, 31, 0, 0, 0}, false},  {{2020, 1, 1, 24, 0, 0}, false},  {{2020, 1, 1, 0, 60, 0}, false},
      {{2020, 1, 1, 0, 0, -1}, false},  {{0, 1, 1, 0, 0, 0}, false},      {{9999, 12, 31, 23, 59, 59}, true},
  };
  for (const auto& s : stamps) EXPECT_EQ(IsValidLocalTime(s.t), s.ok) << s.t.year << "-" << s.t.month << "-" << s.t.day;

  {
    // UTC makes the expected number the same on any machine. tzset makes the C library read TZ
    // again, and it is called once more after this block, when the variable's scope has ended. The
    // number is 17962 days of 86400 seconds, plus 37230 seconds for 10:20:30.
    vgtest::EnvVar tz("TZ", "UTC");
    ::tzset();
    LocalTime t{2019, 3, 7, 10, 20, 30, 4};
    EXPECT_EQ(ToUnixTime(t), 1551954030);
    EXPECT_EQ(FromUnixTime(1551954030), t);
  }
  ::tzset();
}

TEST(DeviceClock, TheStartTimeSettingParsedStrictly) {
  // The time of day is optional as a whole and follows a space or a T. The parser also fills in
  // the weekday, which is part of the comparison: 7 March 2025 is a Friday, 5.
  struct Case {
    const char* text;
    bool ok;
    LocalTime t;
  } cases[] = {
      {"2025-03-07", true, {2025, 3, 7, 0, 0, 0, 5}},
      {"2025-03-07 12:30:05", true, {2025, 3, 7, 12, 30, 5, 5}},
      {"2025-03-08T09:00:00", true, {2025, 3, 8, 9, 0, 0, 6}},
      {"2024-02-29", true, {2024, 2, 29, 0, 0, 0, 4}},
      {"2023-02-29", false, {}},           // no such day
      {"2025-3-7", false, {}},             // two digits each
      {"2025-03-07 12:30", false, {}},     // seconds too
      {"2025-03-07 24:00:00", false, {}},
      {"2025-03-07x12:00:00", false, {}},
      {" 2025-03-07", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    LocalTime t;
    EXPECT_EQ(Device::ParseLocalTime(c.text, &t), c.ok) << c.text;
    // After a refusal the contents of t are not checked, so callers should not rely on them.
    if (c.ok) {
      EXPECT_EQ(t, c.t) << c.text;
    }
  }
}

TEST(DeviceLocation, ASettingParsedStrictly) {
  // Latitude comes first and is limited to 90 degrees, longitude to 180. "unknown" and the empty
  // text are accepted and mean that there is no location, which differs from a refused text.
  struct Case {
    const char* text;
    bool ok;
    std::optional<GeoPoint> where;
  } cases[] = {
      {"48.137,11.575", true, GeoPoint{48.137, 11.575}},
      {"-33.9,-70.1", true, GeoPoint{-33.9, -70.1}},
      {"unknown", true, std::nullopt},
      {"", true, std::nullopt},
      {"91,0", false, std::nullopt},
      {"0,181", false, std::nullopt},
      {"12", false, std::nullopt},
      {"a,b", false, std::nullopt},
      {"1,2,3", false, std::nullopt},
      {" 1,2", false, std::nullopt},
      {"nan,0", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Starts with a location in place, so the rows that expect none pass only if the parser clears
    // it.
    std::optional<GeoPoint> out = GeoPoint{7, 7};
    EXPECT_EQ(Device::ParseLocation(c.text, &out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.where) << c.text;
    }
  }
  Device::SetLocation(GeoPoint{1, 2});
  EXPECT_EQ(Device::Location(), (GeoPoint{1, 2}));
  Device::SetLocation(std::nullopt);
  EXPECT_FALSE(Device::Location());
}

TEST(DeviceOpenAddress, OnlyWebAddressesAndHeadlessOnlyLogs) {
  // In headless mode an accepted address is logged and remembered, and the call still reports
  // success. The refusals below therefore come from checking the address and not from a failed
  // start.
  Device::SetHeadless(true);
  vgtest::StderrCapture capture;
  ASSERT_TRUE(Device::OpenAddress("https://example.org/Others/ChangeLink.php?index=0"));
  EXPECT_EQ(Device::LastOpenedAddress(), "https://example.org/Others/ChangeLink.php?index=0");
  for (const char* bad : {"file:///etc/passwd", "--help", "javascript:alert(1)", "http://a\nb", "", "http://",
                          "/usr/bin/xterm"}) {
    EXPECT_FALSE(Device::OpenAddress(bad)) << bad;
  }
  // A refused address must not replace the last accepted one.
  EXPECT_EQ(Device::LastOpenedAddress(), "https://example.org/Others/ChangeLink.php?index=0");
  std::string log = capture.Stop();
  EXPECT_NE(log.find("example.org"), std::string::npos);
}

// The address reaches the opener as one argument, untouched by any shell.
TEST(DeviceOpenAddress, StartsTheOpenerWithTheAddressAsOneArgument) {
  TempDir tmp;
  std::string out = tmp / "args.txt";
  std::string script = tmp / "xdg-open";
  // The fake opener writes its argument count and first argument to a .part file and then renames
  // it. The wait below looks for the final name, so it cannot read a half-written file.
  vgtest::WriteFile(script, "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" + out + ".part'\nmv '" + out + ".part' '" +
                                out + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The temporary folder comes first so the fake opener is found before an installed one; the
  // system folders stay because the script needs mv.
  vgtest::EnvVar path("PATH", (tmp.path() + ":/usr/bin:/bin").c_str());
  // A shell would run the touch command, split at the semicolon and break the text at the space.
  // Getting one unchanged argument and no PWNED file rules that out.
  const std::string address = "https://example.org/a?b=1&c=$(touch " + tmp.path() + "/PWNED);d=`id` e";
  Device::SetHeadless(false);
  EXPECT_TRUE(Device::OpenAddress(address));
  Device::SetHeadless(true);
  // The opener runs on its own after OpenAddress returns, so this polls for up to 500 times 10 ms,
  // about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(vgtest::ReadFile(out), "1\n" + address);
  EXPECT_FALSE(std::filesystem::exists(tmp / "PWNED"));
}

// A video to play: only an existing file by its absolute path, and that path reaches the
// opener as one argument whatever characters it holds.
TEST(DeviceOpenFile, OnlyExistingFilesByAbsolutePathAsOneArgument) {
  TempDir tmp;
  const std::string video = tmp / "run $(id); `id` -x.mp4";
  vgtest::WriteFile(video, "video");
  Device::SetHeadless(true);
  // These are refused while headless, so the check does not depend on starting anything. The
  // folder's own path is absolute and exists, but it is not a file.
  for (const std::string& bad : {std::string("relative.mp4"), tmp / "missing.mp4", tmp.path(), std::string("--help"), std::string()})
    EXPECT_FALSE(Device::OpenFile(bad)) << bad;
  std::string out = tmp / "args.txt";
  std::string script = tmp / "xdg-open";
  vgtest::WriteFile(script, "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" + out + ".part'\nmv '" + out + ".part' '" +
                                out + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  vgtest::EnvVar path("PATH", (tmp.path() + ":/usr/bin:/bin").c_str());
  Device::SetHeadless(false);
  EXPECT_TRUE(Device::OpenFile(video));
  // Headless again before waiting, so later tests do not start a real opener.
  Device::SetHeadless(true);
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(vgtest::ReadFile(out), "1\n" + video);
  EXPECT_EQ(Device::LastOpenedFile(), video);
}

TEST(RunProgram, CollectsOutputAndStatusAndSaysWhenAProgramIsMissing) {
  // "a b" stays one argument and $HOME is not expanded, because no shell stands between the list
  // and the program.
  ProgramResult ok = RunProgram({"printf", "%s|%s", "a b", "$HOME"});
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.output, "a b|$HOME") << "arguments reach the program untouched";
  // A program that ran and failed is told apart from one that could not start: here started is
  // true and the exit code is 1.
  ProgramResult fails = RunProgram({"false"});
  EXPECT_TRUE(fails.started);
  EXPECT_EQ(fails.exitCode, 1);
  EXPECT_FALSE(RunProgram({"velgrim-no-such-program"}).started);
  std::string error;
  EXPECT_FALSE(StartProgram({"velgrim-no-such-program"}, &error));
  EXPECT_NE(error.find("not installed"), std::string::npos);
}

TEST(DeviceQuit, AsksTheCurrentWorldToStop) {
  World world;
  // Quit takes no world, so it can only reach the one made current. It sets a request; the world
  // is not stepped here.
  world.MakeCurrent();
  EXPECT_FALSE(world.quitRequested());
  Device::Quit();
  EXPECT_TRUE(world.quitRequested());
}

}  // namespace
