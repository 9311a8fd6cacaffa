/*
 * Answers what the game asks of the machine it runs on: a lasting device id, the language, the
 * local time, a location, the desktop's opener, the clipboard and folders for saved files. Answers
 * are kept in globals shared by the whole process. The id is tied to the open data folder and kept
 * both in a file and in the settings store, so either can restore the other. VELGRIM_NOW and
 * VELGRIM_LOCATION are read once, on first need, and the setters take precedence over them.
 */
#include "engine/device/device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/device/process.h"
#include "engine/store/settings_store.h"

namespace vg {
namespace {

constexpr const char* kLog = "device";

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// ---------------------------------------------------------------- identifier

bool IsWellFormedId(std::string_view id) {
  // The length and lowercase digits match what RandomHex(16) makes: 16 bytes at two characters
  // each. Uppercase is refused.
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void FillRandom(unsigned char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from got; another failure leaves the rest to the fallback below.
    ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (got == n) return;
  // Kernels without getrandom: the C++ library's device source (reads /dev/urandom here).
  std::random_device rd;
  for (; got < n; ++got) out[got] = static_cast<unsigned char>(rd());
}

std::string NewId() { return Device::RandomHex(16); }

// What the id file holds: a well-formed id, nothing (no file), or why it is not an id.
struct IdFile {
  // When this is true, exactly one of id and problem is set; when false, both are empty.
  bool present = false;
  std::string id;       // set when well formed
  std::string problem;  // why the file is not an id ("is a folder", "is cut short", ...)
};

IdFile ReadIdFile(const std::string& path) {
  IdFile f;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // Only a missing file counts as absent. Another error, such as a folder that may not be
    // searched, is reported as a present file with a problem, so the caller does not take it for a
    // new install.
    if (errno != ENOENT) {
      f.present = true;
      f.problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    return f;
  }
  f.present = true;
  if (S_ISDIR(st.st_mode)) {
    f.problem = "is a folder";
    return f;
  }
  // lstat does not follow links, so a symbolic link ends here too. Pipes are turned away before
  // open, which could block on them.
  if (!S_ISREG(st.st_mode)) {
    f.problem = "is not a plain file";
    return f;
  }
  // O_NOFOLLOW makes open fail if a link has taken the file's place since lstat.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    f.problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    return f;
  }
  // An id file is 33 bytes; only the start of anything longer is looked at.
  char buf[64];
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t r = ::read(fd, buf + got, sizeof buf - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  // Trailing line ends are dropped, so an id saved with or without a newline reads the same.
  std::string content(buf, got);
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
  if (IsWellFormedId(content)) {
    f.id = content;
  } else if (st.st_size == 0) {
    f.problem = "is empty";
  } else if (st.st_size > 64) {
    // The size comes from lstat, as the buffer holds no more than the first 64 bytes.
    f.problem = "is " + std::to_string(st.st_size) + " bytes long, not an id";
  } else if (content.size() < 32 && IsWellFormedId(content + std::string(32 - content.size(), '0'))) {
    f.problem = "is cut short";
  } else {
    f.problem = "does not hold an id";
  }
  return f;
}

// Written beside the final name and renamed over it, so a crash never leaves half an id; the
// folder is synced too so the new name itself survives a power cut.
bool WriteIdFile(const std::string& path, const std::string& id, std::string* error) {
  // The process id keeps two running copies from writing to the same temporary file.
  std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = "cannot write " + tmp + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0600);
  std::string line = id + "\n";
  // Synced before the rename, so the final name never points at data that has not reached the
  // disk.
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  // close may change errno, so the write's error is saved first; if only the rename failed, its
  // error replaces this one.
  int savedErrno = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    if (ok) savedErrno = errno;
    ::unlink(tmp.c_str());
    *error = "cannot write " + path + ": " + std::strerror(savedErrno);
    return false;
  }
  size_t slash = path.rfind('/');
  // The folder of "/a/id" is "/a", of "/id" it is "/", and of a bare "id" the current folder.
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  // Failing to sync the folder is not an error, since the file is already in place under its final
  // name.
  return true;
}

std::string g_id;
std::string g_idDir;  // the folder g_id was read from

// ---------------------------------------------------------------- clock and location

std::function<LocalTime()> g_clock;
// Set on the first read, so a bad VELGRIM_NOW is warned about once.
bool g_clockSettingRead = false;
int64_t g_clockOffset = 0;  // seconds VELGRIM_NOW puts the clock ahead of the system's

bool g_locationLoaded = false;
std::optional<GeoPoint> g_location;

bool g_headless = false;
std::string g_lastAddress;
std::string g_lastOpenedFile;

bool ParseNumber(std::string_view text, double* out) {
  std::string s(text);
  // strtod skips leading spaces, so they are refused here. That makes "51.5, -0.1" an invalid
  // location.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // The whole text must be used up, so "51.5x" fails. strtod also takes "inf" and "nan", which
  // isfinite turns away.
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Accepts http and https in either case, with at least one character after the slashes. Control
// characters are refused anywhere in the text, and so is anything over 4096 bytes.
bool IsWebAddress(const std::string& address) {
  if (address.size() > 4096) return false;
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7f) return false;
  auto startsWith = [&](const char* prefix) {
    size_t n = std::strlen(prefix);
    if (address.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

}  // namespace

// ---------------------------------------------------------------- calendar helpers

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // An invalid month has 0 days, so callers need not check it before asking.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Counts from Sunday as 0, like tm_wday. For 29 February 2024, y is 2023 and the sum 2023 + 505 -
// 20 + 5 + 3 + 29 = 2545 leaves 4, a Thursday.
int WeekdayOf(int year, int month, int day) {
  // Sakamoto's rule: the year counts from March so the leap day ends it.
  static const int offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 1 || month > 12) return 0;
  int y = month < 3 ? year - 1 : year;
  int w = (y + y / 4 - y / 100 + y / 400 + offset[month - 1] + day) % 7;
  // In C++ the remainder of a negative sum is negative, which can happen for years below 1.
  return w < 0 ? w + 7 : w;
}

bool IsValidLocalTime(const LocalTime& t) {
  // The month is tested before DaysInMonth is asked. A second of 60 is refused, in line with
  // FromUnixTime, which never returns one.
  return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59;
}

int64_t ToUnixTime(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Leaves it to mktime to work out whether daylight saving applies on that date in the local time
  // zone.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

LocalTime FromUnixTime(int64_t seconds) {
  std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as the one before
  t.weekday = tm.tm_wday;
  return t;
}

// ---------------------------------------------------------------- identifier

std::string Device::LoadOrCreateId(const std::string& dir, std::string* error) {
  // The open store of this folder keeps a copy, so a damaged file is restored instead of
  // silently becoming a new device whose key reads every protected value as unset.
  SettingsStore* store = Settings::IsOpen() && Settings::DataDir() == dir ? &Settings::Instance() : nullptr;
  const std::string path = dir + "/" + kIdFileName;
  // The file's id wins, then the store's copy, and a new id is made only when neither is well
  // formed. An id comes back in each case; error is set when the file could not be written.
  const IdFile file = ReadIdFile(path);
  const std::string kept = store ? store->GetString(kIdStoreKey) : std::string();
  std::string why;

  if (!file.id.empty()) {
    struct stat st;
    // Narrows the file to its owner, for example after it was copied with wider permissions.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) != 0600) ::chmod(path.c_str(), 0600);
    if (store && kept != file.id) {
      if (IsWellFormedId(kept))
        LogWarn(kLog, "device id file " + path + " differs from the settings store's copy; keeping the file's");
      // Brings the copy up to date. An empty or malformed copy is replaced without a warning,
      // since only a different valid id is worth reporting.
      store->SetString(kIdStoreKey, file.id);
    }
    return file.id;
  }

  if (IsWellFormedId(kept)) {
    const std::string problem = file.present ? file.problem : "was missing";
    if (WriteIdFile(path, kept, &why)) {
      LogWarn(kLog, "device id file " + path + " " + problem + "; restored it from the settings store");
    } else {
      LogWarn(kLog, "device id file " + path + " " + problem + " and cannot be restored (" + why +
                        "); using the settings store's copy");
      if (error) *error = why;
    }
    // Returned even when the file could not be written, so the device keeps its identity as long
    // as the store has the copy.
    return kept;
  }

  // Only a store made new by this start, with no id file beside it, is a new install.
  const bool newInstall = !file.present && (!store || store->madeNew());
  const std::string id = NewId();
  // Stored before the file is written, so the warning below can tell whether the id will outlast
  // this run.
  const bool stored = store && store->SetString(kIdStoreKey, id);
  if (newInstall) {
    LogInfo(kLog, "new install: made a device id in " + path);
  } else {
    LogWarn(kLog, "device id file " + path + " " + (file.present ? file.problem : "is missing") +
                      " and no copy of it is kept; made a new device id (values protected under the old one "
                      "read as unset)");
  }
  if (!WriteIdFile(path, id, &why)) {
    LogWarn(kLog,
            why + (stored ? "; the settings store keeps the device id" : "; the device id lasts for this run only"));
    if (error) *error = why;
  }
  return id;
}

const std::string& Device::UniqueIdentifier() {
  // The id belongs to the data folder: a store opened elsewhere has its own.
  const std::string& dir = Settings::DataDir();
  // Without a folder both names are empty and match, so the temporary id stays the same until a
  // folder is opened or ForgetIdentifier is called.
  if (g_id.empty() || g_idDir != dir) {
    g_idDir = dir;
    if (dir.empty()) {
      LogWarn(kLog, "no data folder is open; the device id lasts for this run only");
      g_id = NewId();
    } else {
      g_id = LoadOrCreateId(dir);
    }
  }
  return g_id;
}

// Drops only the cached id; the file and the store's copy stay, and the next UniqueIdentifier call
// looks for them again.
void Device::ForgetIdentifier() {
  g_id.clear();
  g_idDir.clear();
}

// ---------------------------------------------------------------- language

std::string Device::LanguageFromLocale(std::string_view locale) {
  // "de_DE.UTF-8" and "DE" give "de". "C" is too short, and "POSIX" fails at its third character,
  // which is not a separator.
  if (locale.size() < 2) return {};
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(locale[0]) || !isAlpha(locale[1])) return {};
  if (locale.size() > 2 && std::strchr("_.@-", locale[2]) == nullptr) return {};  // "C.UTF-8", three-letter codes
  std::string code{static_cast<char>(std::tolower(static_cast<unsigned char>(locale[0]))),
                   static_cast<char>(std::tolower(static_cast<unsigned char>(locale[1])))};
  return code;
}

std::string Device::InterfaceLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The first variable with a value decides, even when it names no language: LC_ALL=C gives an
    // empty result though LANG may say "fr_FR".
    if (v && v[0]) return LanguageFromLocale(v);
  }
  return {};
}

// ---------------------------------------------------------------- clock

bool Device::ParseLocalTime(std::string_view text, LocalTime* out) {
  auto number = [&](size_t at, size_t digits, int* v) {
    if (at + digits > text.size()) return false;
    *v = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *v = *v * 10 + (text[i] - '0');
    }
    return true;
  };
  LocalTime t;
  // A date without a time means midnight.
  t.hour = t.minute = t.second = 0;
  // Only the two exact lengths pass, "2024-02-29" and "2024-02-29 18:30:00", so the fixed
  // positions read below are within the text.
  if (text.size() != 10 && text.size() != 19) return false;
  if (!number(0, 4, &t.year) || text[4] != '-' || !number(5, 2, &t.month) || text[7] != '-' || !number(8, 2, &t.day))
    return false;
  if (text.size() == 19 && ((text[10] != ' ' && text[10] != 'T') || !number(11, 2, &t.hour) || text[13] != ':' ||
                            !number(14, 2, &t.minute) || text[16] != ':' || !number(17, 2, &t.second)))
    return false;
  // Catches what the digits alone allow, such as 2024-02-30. out is written only after this.
  if (!IsValidLocalTime(t)) return false;
  t.weekday = WeekdayOf(t.year, t.month, t.day);
  *out = t;
  return true;
}

LocalTime Device::Now() {
  // A clock that was set replaces the system's, and the VELGRIM_NOW offset with it.
  if (g_clock) return g_clock();
  const int64_t system = static_cast<int64_t>(std::time(nullptr));
  if (!g_clockSettingRead) {
    g_clockSettingRead = true;
    const char* v = std::getenv("VELGRIM_NOW");
    LocalTime start;
    if (v && v[0] && ParseLocalTime(v, &start))
      g_clockOffset = ToUnixTime(start) - system;
    else if (v && v[0])
      LogWarn(kLog, std::string("VELGRIM_NOW \"") + v + "\" is not YYYY-MM-DD [HH:MM:SS]; the system clock is used");
  }
  // An offset rather than a fixed time, so the clock goes on from the chosen start: set one hour
  // ahead, it stays 3600 seconds ahead for the whole run.
  return FromUnixTime(system + g_clockOffset);
}

void Device::SetFixedLocalTime(LocalTime t) {
  // Worked out from the date, so a weekday given by the caller cannot disagree with it.
  t.weekday = WeekdayOf(t.year, t.month, t.day);
  g_clock = [t] { return t; };
}

void Device::SetClock(std::function<LocalTime()> clock) { g_clock = std::move(clock); }

// Removes the override only; an offset from VELGRIM_NOW still applies.
void Device::UseSystemClock() { g_clock = nullptr; }

// ---------------------------------------------------------------- location

bool Device::ParseLocation(std::string_view text, std::optional<GeoPoint>* out) {
  // An unknown location is a valid answer: the result is true with an empty value, while false
  // means the text could not be understood.
  if (text.empty() || text == "unknown") {
    *out = std::nullopt;
    return true;
  }
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  GeoPoint p;
  if (!ParseNumber(text.substr(0, comma), &p.latitude) || !ParseNumber(text.substr(comma + 1), &p.longitude))
    return false;
  if (std::fabs(p.latitude) > 90 || std::fabs(p.longitude) > 180) return false;
  *out = p;
  return true;
}

std::optional<GeoPoint> Device::Location() {
  if (!g_locationLoaded) {
    g_locationLoaded = true;
    const char* v = std::getenv("VELGRIM_LOCATION");
    if (v && !ParseLocation(v, &g_location)) {
      LogWarn(kLog, std::string("VELGRIM_LOCATION \"") + v + "\" is not LAT,LON or unknown; location is unknown");
      // Remembered as unknown, so the warning is not repeated on later calls.
      g_location = std::nullopt;
    }
  }
  return g_location;
}

void Device::SetLocation(std::optional<GeoPoint> where) {
  // Marks the setting as read, or the first Location call would overwrite this value with
  // VELGRIM_LOCATION.
  g_locationLoaded = true;
  g_location = where;
}

// ---------------------------------------------------------------- open an address

void Device::SetHeadless(bool headless) { g_headless = headless; }

const std::string& Device::LastOpenedAddress() { return g_lastAddress; }

namespace {
// The target is one argument of xdg-open: no shell ever sees it. Headless it is only logged.
bool OpenWithDesktop(const std::string& target) {
  if (g_headless) {
    LogInfo(kLog, "headless: would open " + target);
    return true;
  }
  std::string error;
  if (!StartProgram({"xdg-open", target}, &error)) {
    LogWarn(kLog, error + "; cannot open " + target);
    return false;
  }
  return true;
}
}  // namespace

bool Device::OpenAddress(const std::string& address) {
  if (!IsWebAddress(address)) {
    // The refused text is left out of the log, as it may hold control characters.
    LogWarn(kLog, "not opening an address that is not a web address");
    return false;
  }
  // Recorded before the attempt, so it names the last accepted address even when opening fails.
  g_lastAddress = address;
  return OpenWithDesktop(address);
}

bool Device::OpenFile(const std::string& path) {
  // Only an existing file, named by its absolute path: never read as an option or an address.
  struct stat st {};
  // stat follows links, so a link to a plain file is accepted, while folders are not.
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    LogWarn(kLog, "no such file to open: " + path);
    return false;
  }
  g_lastOpenedFile = path;
  return OpenWithDesktop(path);
}

const std::string& Device::LastOpenedFile() { return g_lastOpenedFile; }

// ---------------------------------------------------------------- clipboard

namespace {
std::string g_clipboard;
}

bool Device::SetClipboardText(const std::string& text) {
  // Kept whatever SDL answers, so ClipboardText returns what this program last set, not what
  // another program copied.
  g_clipboard = text;
  // SDL's clipboard needs its video system and a window to own the selection.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GL_GetCurrentWindow() == nullptr) return true;
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    LogWarn(kLog, std::string("the clipboard refused the text: ") + SDL_GetError());
    return false;
  }
  return true;
}

const std::string& Device::ClipboardText() { return g_clipboard; }

// ---------------------------------------------------------------- quit

void Device::Quit() {
  // Only leaves a request that the main loop checks; without a world nothing happens.
  if (World* w = World::CurrentOrNull()) w->RequestQuit();
}

std::string Device::RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  FillRandom(reinterpret_cast<unsigned char*>(raw.data()), bytes);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  // Read as unsigned so the shift gives 0 to 15: the byte 0x3f becomes "3f".
  for (unsigned char b : raw) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

std::string Device::UserFolder(const std::string& xdgName, const std::string& fallback) {
  const char* home = std::getenv("HOME");
  const std::string homeDir = home && home[0] ? home : "/tmp";
  // With HOME at /home/u and the fallback "Pictures", a failed or unusable answer gives
  // /home/u/Pictures. The folder is named here, not created.
  ProgramResult r = RunProgram({"xdg-user-dir", xdgName});
  std::string dir = r.ok() ? r.output : std::string();
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  // Without a configured folder xdg-user-dir answers the home folder itself.
  if (dir.empty() || dir[0] != '/' ||
      std::filesystem::path(dir).lexically_normal() == std::filesystem::path(homeDir).lexically_normal())
    dir = homeDir + "/" + fallback;
  return dir;
}

std::string Device::StampedPath(const std::string& folder, const std::string& prefix, const std::string& extension) {
  const LocalTime t = Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  const std::string base = folder + "/" + prefix + stamp;
  std::error_code ec;
  std::string path = base + extension;
  // The first free name wins: a prefix "shot-" gives shot-20240229-183000.png, then the same with
  // -2, -3 and so on, ending the search at -99. Nothing is created, so the name is free only until
  // another file takes it.
  for (int n = 2; std::filesystem::exists(path, ec) && n < 100; ++n) path = base + "-" + std::to_string(n) + extension;
  return path;
}

}  // namespace vg
