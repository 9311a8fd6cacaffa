#pragma once
// The desktop's local-notification scheduler: a systemd user timer per notification id
// (velgrim-reminder-ID.timer) that starts a one-shot service running notify-send with the
// title and text. The unit files go to $XDG_CONFIG_HOME/systemd/user (else
// ~/.config/systemd/user) and are loaded with `systemctl --user`, started on a worker thread
// so the game's frame never waits for it. Without a user session bus nothing is scheduled
// and one log line says why.
//
// The desktop has no accent colour, vibration or notification light; the sound is asked for
// with the standard "sound-name" hint.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/device/device.h"
#include "game/services/notifications.h"

namespace velgrim {

struct SystemdReminderOptions {
  std::string unitDir;       // empty: DefaultUnitDir()
  bool runSystemctl = true;  // false: only the unit files are written (checks of their text)
};

class SystemdReminders : public NotificationScheduler {
 public:
  explicit SystemdReminders(SystemdReminderOptions options = {});
  ~SystemdReminders() override;  // waits for the systemctl calls still queued

  static std::string DefaultUnitDir();
  // A user bus systemctl can reach: $DBUS_SESSION_BUS_ADDRESS, or the socket
  // $XDG_RUNTIME_DIR/bus.
  static bool HasUserSessionBus();
  static std::string UnitName(int id);  // "velgrim-reminder-ID"
  // The unit files' text. The first showing is at `firstAt` (local time); the repetition
  // counts from each showing.
  static std::string ServiceUnitText(const LocalNotification& n, const std::string& notifySend);
  static std::string TimerUnitText(const LocalNotification& n, const vg::LocalTime& firstAt);
  // One argument of an ExecStart line, quoted so systemd passes it through unchanged.
  static std::string QuoteArgument(const std::string& text);

  void Cancel(int id) override;
  bool Schedule(const LocalNotification& notification) override;
  // Blocks until the queued systemctl calls have run (tests, shutdown).
  void Wait();
  const std::string& unitDir() const { return options_.unitDir; }

 private:
  void Queue(std::vector<std::vector<std::string>> commands);
  void Run();

  SystemdReminderOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::vector<std::string>> commands_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace velgrim
