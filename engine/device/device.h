#pragma once
// What the game asks of the device: its identifier, language, local clock and position,
// opening an address in the browser or a file in its program, and quitting.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vg {

// A local calendar time, to the second.
struct LocalTime {
  int year = 2000;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int weekday = 6; // 0 Sunday .. 6 Saturday (1 January 2000 was a Saturday)
  bool operator==(const LocalTime&) const = default;
};

int DaysInMonth(int year, int month);
// 0 Sunday .. 6 Saturday, proleptic Gregorian calendar.
int WeekdayOf(int year, int month, int day);
// Year 1..9999, and month, day, hour, minute, second within their ranges.
bool IsValidLocalTime(const LocalTime& t);
// Seconds since the epoch for a local time (the zone's daylight saving rules apply), and back.
int64_t ToUnixTime(const LocalTime& t);
LocalTime FromUnixTime(int64_t seconds);

struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const GeoPoint&) const = default;
};

class Device {
 public:
  // --- Unique identifier: 32 lower-case hex digits from the system's random source, made once
  // and kept in "<data folder>/device-id" (mode 0600), with a copy in that folder's settings
  // store so that either one restores the other.
  static constexpr const char* kIdFileName = "device-id";
  static constexpr const char* kIdStoreKey = "DeviceIdentifier";
  // Reads the id kept in dir. A missing or damaged file is restored from the copy in the open
  // settings store when that store lives in dir (one line). Only when neither holds an id is a
  // new one made: "new install" when the store is new too, else a warning that values
  // protected under the old id now read as unset. Always returns an id; *error says why it
  // could not be written to the file.
  static std::string LoadOrCreateId(const std::string& dir, std::string* error = nullptr);
  // The id of this device, kept in the open settings store's folder (vg::Settings::DataDir());
  // read again when that folder changes. Without an open folder it lasts for this run only.
  static const std::string& UniqueIdentifier();
  // Forgets the cached id so the next call reads the folder again (tests).
  static void ForgetIdentifier();
  // Lower-case hex of n bytes from the kernel's random source (ids, secrets).
  static std::string RandomHex(size_t n);

  // --- Interface language: the two-letter ISO 639-1 code (lower case) of the first set
  // variable of LC_ALL, LC_MESSAGES and LANG; empty when the locale names no language ("C").
  static std::string InterfaceLanguage();
  static std::string LanguageFromLocale(std::string_view locale);

  // --- Local clock. Tests replace it with a fixed time or a function of their own; a program
  // started with VELGRIM_NOW="YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (local time) finds its clock
  // set to that moment when it first reads it, running on from there.
  static LocalTime Now();
  // "YYYY-MM-DD", optionally followed by " HH:MM:SS" or "THH:MM:SS" (midnight without);
  // false for anything else or a date that does not exist.
  static bool ParseLocalTime(std::string_view text, LocalTime* out);
  static void SetFixedLocalTime(LocalTime t);  // the weekday is recomputed from the date
  static void SetClock(std::function<LocalTime()> clock);
  static void UseSystemClock();

  // --- Location: a setting, not a sensor. Initially from VELGRIM_LOCATION ("LAT,LON" in degrees,
  // or "unknown"); nullopt when unknown, which the game treats as location services off.
  static std::optional<GeoPoint> Location();
  static void SetLocation(std::optional<GeoPoint> where);
  // False for text that is neither "unknown"/empty nor two numbers in range.
  static bool ParseLocation(std::string_view text, std::optional<GeoPoint>* out);

  // --- Opening an address in the browser (xdg-open, started directly, never through a shell).
  // Only http and https addresses are opened. Headless, the address is only logged.
  static void SetHeadless(bool headless);
  static bool OpenAddress(const std::string& address);
  static const std::string& LastOpenedAddress();  // the last address accepted (tests)
  // Opening a local file (a recorded video) with the desktop's program for it, the same way.
  // Only an existing regular file named by an absolute path. Headless, only logged.
  static bool OpenFile(const std::string& path);
  static const std::string& LastOpenedFile();  // the last file accepted (tests)

  // --- The user's folders: `xdg-user-dir NAME` (VIDEOS, PICTURES, ...) when it names a folder
  // other than the home folder, else $HOME/fallback (the folder is not made here).
  static std::string UserFolder(const std::string& xdgName, const std::string& fallback);
  // folder + "/" + prefix + "YYYYMMDD-HHMMSS" (the local clock) + extension, with "-2", "-3" ...
  // before the extension while that name is taken.
  static std::string StampedPath(const std::string& folder, const std::string& prefix, const std::string& extension);

  // --- Clipboard: the desktop's (SDL's, where a window exists) and always a copy of our own,
  // which headless runs and tests read back.
  static bool SetClipboardText(const std::string& text);
  static const std::string& ClipboardText();

  // --- Quit: asks the current World to stop after this frame.
  static void Quit();
};

}  // namespace vg
