#pragma once
// The one door to the device's local-notification scheduler: cancel a notification by id,
// schedule one once or repeating. The return reminder (game/notify/call_notifications.h)
// talks to Notifications() only; SystemdReminders is the desktop's scheduler.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace velgrim {

struct LocalNotification {
  int id = 1;
  std::string title;
  std::string text;
  int64_t delaySeconds = 0;   // from now to the first showing
  int64_t repeatSeconds = 0;  // > 0: shown again every this many seconds
  vg::Color accent{255 / 255.0f, 68 / 255.0f, 68 / 255.0f, 1};
  bool sound = true;
  bool vibration = true;
  bool light = true;
  std::string largeIcon = "app_icon";
};

class NotificationScheduler {
 public:
  virtual ~NotificationScheduler() = default;
  virtual void Cancel(int id) = 0;
  // False when nothing could be scheduled (the reason is logged).
  virtual bool Schedule(const LocalNotification& notification) = 0;
};

// Logs what it is asked and schedules nothing: headless runs, and builds with no scheduler.
class LoggedNotifications : public NotificationScheduler {
 public:
  void Cancel(int id) override;
  bool Schedule(const LocalNotification& notification) override;
};

// The scheduler in use (LoggedNotifications until another is installed; null puts it back).
NotificationScheduler& Notifications();
void InstallNotifications(std::unique_ptr<NotificationScheduler> scheduler);

}  // namespace velgrim
