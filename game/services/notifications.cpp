/*
 * Keeps the installed notification scheduler and supplies a default that only writes requests to
 * the log.
 */
#include "game/services/notifications.h"

#include "engine/core/log.h"

namespace velgrim {

namespace {
std::unique_ptr<NotificationScheduler>& Slot() {
  static std::unique_ptr<NotificationScheduler> s = std::make_unique<LoggedNotifications>();
  return s;
}
}  // namespace

void LoggedNotifications::Cancel(int id) { vg::LogInfo("notify", "would cancel notification " + std::to_string(id)); }

// With a delay of 60 and a repeat of 0 the line reads "in 60 s: " and the title. The false result
// tells the caller that nothing will be shown.
bool LoggedNotifications::Schedule(const LocalNotification& n) {
  vg::LogInfo("notify", "would show notification " + std::to_string(n.id) + " in " + std::to_string(n.delaySeconds) +
                            " s" + (n.repeatSeconds > 0 ? ", then every " + std::to_string(n.repeatSeconds) + " s" : "") +
                            ": " + n.title);
  return false;
}

NotificationScheduler& Notifications() { return *Slot(); }

// The previous scheduler is destroyed here, so a reference from Notifications() must not be kept
// across this call.
void InstallNotifications(std::unique_ptr<NotificationScheduler> scheduler) {
  Slot() = scheduler ? std::move(scheduler) : std::make_unique<LoggedNotifications>();
}

}  // namespace velgrim
