#pragma once
// CallNotifications: the return reminder. Each time its scene starts, the pending reminder
// (id 1) is cancelled and a new one is scheduled a few days ahead, on a weekday the table
// allows, at that weekday's time of day; so the reminder always counts from the latest start.
//
// The weekday table (assets/notify/reminders.json) holds seven entries, Sunday first.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/device/device.h"

namespace velgrim {

struct DayOfWeek {
  std::string dayName;
  bool alowRemind = false;
  std::string time;  // "19:30", "19:30:15" or a date and time ("2024-05-01 19:30"); else 00:00:00
};

struct ReminderTable {
  int minDate = 4;
  bool loopRemind = true;
  std::vector<DayOfWeek> dayOfWeek;  // 7 entries, Sunday first
};

// Reads the table; on a missing or malformed file returns nullopt and says why.
std::optional<ReminderTable> LoadReminderTable(const std::string& path, std::string* error);
std::string DefaultReminderTablePath();  // $VELGRIM_ASSETS or the build's assets, notify/reminders.json

// The hour, minute and second of a time text; false (and zeros) when it does not parse.
bool ParseTimeOfDay(const std::string& text, int* hour, int* minute, int* second);

struct ReminderChoice {
  int days = 0;      // whole days from today, at least minDate
  int entry = 0;     // the table entry (weekday) whose time is used
  int64_t delaySeconds = 0;
};
// The first day at least minDate days ahead whose weekday allows reminders; nullopt when no
// weekday does.
std::optional<ReminderChoice> ChooseReminder(const vg::LocalTime& now, int minDate, const std::vector<DayOfWeek>& table);

class CallNotifications : public vg::Component {
 public:
  std::vector<DayOfWeek> dayOfWeek;
  int minDate = 4;
  int timeDelay = 10;
  bool loopRemind = true;

  void OnEnable() override;

 private:
  bool done_ = false;
};

// Puts CallNotifications with the table from assets into the main scene.
void BuildReturnReminder(vg::World& world);

}  // namespace velgrim
