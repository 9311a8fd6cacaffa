/*
 * Schedules the local notification that calls the player back after some days. BuildReturnReminder
 * loads the weekday table and puts it on a CallNotifications component; when that is enabled, it
 * cancels the pending reminder, lets ChooseReminder pick a day and a delay, and schedules the new
 * one. Times are parsed when a day is chosen, not when the table is loaded, so a bad time text
 * does not make the table invalid.
 */
#include "game/notify/call_notifications.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/services/notifications.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"

namespace velgrim {

namespace {

constexpr const char* kLog = "notify";
constexpr int kReminderId = 1;

// Reads at most `digits` decimal digits and moves i past them. With a limit of 2, "193" gives 19
// and leaves the 3 for the caller to reject. On failure *out is untouched, though i may have
// moved.
bool ReadNumber(const std::string& s, size_t& i, size_t digits, int max, int* out) {
  int v = 0;
  size_t n = 0;
  while (i < s.size() && n < digits && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0'), ++n;
  if (n == 0 || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

std::string DefaultReminderTablePath() {
  // An empty variable counts as unset.
  const char* env = std::getenv("VELGRIM_ASSETS");
  const std::filesystem::path dir = (env != nullptr && *env != '\0') ? env : VELGRIM_ASSETS_DIR;
  return (dir / "notify" / "reminders.json").string();
}

bool ParseTimeOfDay(const std::string& text, int* hour, int* minute, int* second) {
  *hour = *minute = *second = 0;
  // A date in front ("2024-05-01 19:30" or "...T19:30") gives nothing that is used.
  size_t start = 0;
  const size_t sep = text.find_first_of(" T");
  // The separator counts only with a dash before it. In "2024-05-01 19:30" the dash is at 4 and
  // the space at 10, so reading starts at 11.
  if (sep != std::string::npos && text.find('-') < sep) start = sep + 1;
  size_t i = start;
  int h = 0, m = 0, s = 0;
  // The size test comes before text[i++], so a text ending after the hour is refused without
  // reading past it. One digit is enough: "9:5" is 09:05.
  if (!ReadNumber(text, i, 2, 23, &h) || i >= text.size() || text[i++] != ':' || !ReadNumber(text, i, 2, 59, &m)) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!ReadNumber(text, i, 2, 59, &s)) return false;
  }
  // Anything left over refuses the whole text, and the outputs keep the zeros set at the start.
  if (i != text.size()) return false;
  *hour = h;
  *minute = m;
  *second = s;
  return true;
}

std::optional<ReminderChoice> ChooseReminder(const vg::LocalTime& now, int minDate, const std::vector<DayOfWeek>& table) {
  if (table.size() != 7) return std::nullopt;
  minDate = std::max(0, minDate);
  // Seven days in a row meet each weekday once, so finding none here means that the table allows
  // none.
  for (int d = minDate; d < minDate + 7; ++d) {
    // Weekday 0 is Sunday, matching the table's order. From Wednesday (3) with d = 4 the entry is
    // 7 % 7 = 0, Sunday.
    const int entry = (now.weekday + d) % 7;
    if (!table[static_cast<size_t>(entry)].alowRemind) continue;
    int h = 0, m = 0, s = 0;
    ParseTimeOfDay(table[static_cast<size_t>(entry)].time, &h, &m, &s);  // unparsed: midnight
    ReminderChoice c;
    c.days = d;
    c.entry = entry;
    // The clock difference may be negative and is made up by the days. At 20:00:00 with a 19:30
    // entry and d = 4: -3600 + 1800 + 345600 = 343800 seconds.
    c.delaySeconds = (h - now.hour) * 3600LL + (m - now.minute) * 60LL + (s - now.second) + d * 86400LL;
    return c;
  }
  return std::nullopt;
}

std::optional<ReminderTable> LoadReminderTable(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ReminderTable> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(path);
  if (!in) return fail("cannot be opened");
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return fail("is not a JSON object");
  ReminderTable t;
  // minDate and loopRemind are optional; a missing one keeps the default of ReminderTable.
  if (j.contains("minDate")) {
    if (!j["minDate"].is_number_integer() || j["minDate"].get<int>() < 0 || j["minDate"].get<int>() > 365)
      return fail("minDate must be a whole number of days 0..365");
    t.minDate = j["minDate"].get<int>();
  }
  if (j.contains("loopRemind")) {
    if (!j["loopRemind"].is_boolean()) return fail("loopRemind must be true or false");
    t.loopRemind = j["loopRemind"].get<bool>();
  }
  // On a missing key, operator[] inserts a null, which then fails the array test.
  const auto& days = j["dayOfWeek"];
  if (!days.is_array() || days.size() != 7) return fail("dayOfWeek must list the seven weekdays, Sunday first");
  for (const auto& d : days) {
    // A missing field reads as null and fails its type test, so the gets below find the types they
    // need. The weekday comes from the position in the list; dayName is not compared with it.
    if (!d.is_object() || !d.value("dayName", nlohmann::json()).is_string() || !d.value("alowRemind", nlohmann::json()).is_boolean() ||
        !d.value("time", nlohmann::json()).is_string())
      return fail("each weekday needs dayName (text), alowRemind (true or false) and time (text)");
    t.dayOfWeek.push_back({d["dayName"].get<std::string>(), d["alowRemind"].get<bool>(), d["time"].get<std::string>()});
  }
  return t;
}

void CallNotifications::OnEnable() {
  // Enabling the component again does not push the reminder further ahead.
  if (done_) return;
  done_ = true;
  // Done before a day is chosen, so a table that allows no weekday also ends the old reminder.
  Notifications().Cancel(kReminderId);
  const vg::LocalTime now = vg::Device::Now();
  const std::optional<ReminderChoice> choice = ChooseReminder(now, minDate, dayOfWeek);
  if (!choice) {
    vg::LogInfo(kLog, dayOfWeek.size() == 7 ? "no weekday of the reminder table allows reminders: none scheduled"
                                            : "the reminder table needs its seven weekdays: none scheduled");
    return;
  }
  // Fits an int for a loaded table: minDate is at most 365, so the day is at most 371, about 32
  // million seconds.
  timeDelay = static_cast<int>(choice->delaySeconds);
  LocalNotification n;
  n.id = kReminderId;
  n.title = AllLanguages::Text(AllLanguages::notifiTitle, Modules::indexLanguage);
  n.text = AllLanguages::Text(AllLanguages::notifiContent, Modules::indexLanguage);
  n.delaySeconds = timeDelay;
  n.repeatSeconds = loopRemind ? timeDelay : 0;
  vg::LogInfo(kLog, "return reminder in " + std::to_string(choice->days) + " days, timeDelay " + std::to_string(timeDelay) + " s");
  Notifications().Schedule(n);
}

void BuildReturnReminder(vg::World& world) {
  if (world.sceneName() != "MainGame") return;
  std::string error;
  std::optional<ReminderTable> table = LoadReminderTable(DefaultReminderTablePath(), &error);
  if (!table) {
    // A broken table costs the reminder only, never the game.
    vg::LogError(kLog, error + "; no return reminder");
    return;
  }
  vg::World::BuildScope scope(world);  // the table is in place before the first enable
  auto* call = world.CreateObject("CallNotifications")->AddComponent<CallNotifications>();
  call->dayOfWeek = table->dayOfWeek;
  call->minDate = table->minDate;
  call->loopRemind = table->loopRemind;
}

}  // namespace velgrim
