/*
 * Turns a notification into two systemd user units, a timer and the service it starts, and has
 * systemctl load them. Schedule and Cancel change the files on the caller's thread and only queue
 * the commands; Run takes these one by one, in order, on the worker thread. mutex_ guards the
 * queue, busy_ and stop_; wake_ tells the worker of new commands or of the end, and idle_ tells
 * Wait that a command has finished.
 */
#include "game/services/systemd_reminders.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/device/process.h"

namespace velgrim {

namespace {

constexpr const char* kLog = "notify";

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // Closed before the test, because buffered text may fail to reach the disk only when it is
  // flushed. A file that could not be opened also ends up as false here.
  f.close();
  return static_cast<bool>(f);
}

// The verb lands at index 2, after "systemctl" and "--user"; Run looks there to recognise
// "disable".
std::vector<std::string> Systemctl(std::initializer_list<std::string> args) {
  std::vector<std::string> cmd = {"systemctl", "--user"};
  cmd.insert(cmd.end(), args);
  return cmd;
}

}  // namespace

SystemdReminders::SystemdReminders(SystemdReminderOptions options) : options_(std::move(options)) {
  if (options_.unitDir.empty()) options_.unitDir = DefaultUnitDir();
  // Started last, once options_ is settled. Without systemctl there is no worker, so nothing may
  // be queued: Schedule and Cancel both test the same option first.
  if (options_.runSystemctl) worker_ = std::thread([this] { Run(); });
}

SystemdReminders::~SystemdReminders() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep. Run leaves only when the queue is empty, so the join waits for the commands still in
    // it.
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::string SystemdReminders::DefaultUnitDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts; a relative one is passed over in favour of HOME.
  if (config && config[0] == '/') return std::string(config) + "/systemd/user";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.config/systemd/user";
}

bool SystemdReminders::HasUserSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A set address is taken at its word, without a connection being tried. Without it, the path
  // must exist and be a socket, not just a file.
  if (address && address[0]) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string SystemdReminders::UnitName(int id) { return "velgrim-reminder-" + std::to_string(id); }

std::string SystemdReminders::QuoteArgument(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and get caught as control
  // characters. For example, 50% "off" becomes "50%% \"off\"".
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      out.push_back(' ');  // a line break or tab would end the line or be read as an escape
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '%') {
      out += "%%";  // specifiers
    } else if (c == '$') {
      out += "$$";  // variable expansion
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string SystemdReminders::ServiceUnitText(const LocalNotification& n, const std::string& notifySend) {
  std::string exec = notifySend + " --app-name=Velgrim --urgency=normal";
  if (n.sound) exec += " --hint=string:sound-name:message-new-instant";
  // "--" first: a title that starts with a dash is still a title.
  exec += " -- " + QuoteArgument(n.title) + " " + QuoteArgument(n.text);
  return "# Written by Velgrim: its return reminder. Replaced at each start of the game.\n"
         "[Unit]\n"
         "Description=Velgrim return reminder " + std::to_string(n.id) + "\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" + exec + "\n";
}

std::string SystemdReminders::TimerUnitText(const LocalNotification& n, const vg::LocalTime& at) {
  char when[64];
  // Zero-padded for OnCalendar, as in 2025-03-09 08:05:00. A full date matches once, so a repeat
  // needs the OnUnitActiveSec line added below.
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day, at.hour, at.minute, at.second);
  // Persistent lets systemd make up for a showing that fell due while the timer was inactive.
  // AccuracySec narrows systemd's default window of a minute, within which it may delay a timer.
  std::string text = "# Written by Velgrim: when its return reminder shows.\n"
                     "[Unit]\n"
                     "Description=Velgrim return reminder " + std::to_string(n.id) + "\n"
                     "\n"
                     "[Timer]\n"
                     "OnCalendar=" + when + "\n"
                     "Persistent=true\n"
                     "AccuracySec=1s\n";
  if (n.repeatSeconds > 0) text += "OnUnitActiveSec=" + std::to_string(n.repeatSeconds) + "s\n";
  text += "Unit=" + UnitName(n.id) + ".service\n"
          "\n"
          "[Install]\n"
          "WantedBy=timers.target\n";
  return text;
}

void SystemdReminders::Cancel(int id) {
  const std::string name = UnitName(id);
  if (options_.runSystemctl) {
    if (!HasUserSessionBus()) return;  // Schedule says so
    Queue({Systemctl({"disable", "--now", name + ".timer"})});
  }
  // Takes the errors in place of an exception, so cancelling a reminder that has no files passes
  // quietly.
  std::error_code ec;
  std::filesystem::remove(options_.unitDir + "/" + name + ".timer", ec);
  std::filesystem::remove(options_.unitDir + "/" + name + ".service", ec);
}

bool SystemdReminders::Schedule(const LocalNotification& n) {
  if (options_.runSystemctl && !HasUserSessionBus()) {
    vg::LogInfo(kLog, "no user session bus (DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus): the return reminder is not scheduled");
    return false;
  }
  std::string notifySend = vg::FindProgram("notify-send");
  if (notifySend.empty()) {
    vg::LogWarn(kLog, "notify-send is not installed (package libnotify-bin): the reminder will not show");
    // The units are still written, with the usual path, so the reminder can show if the program is
    // there by the time the timer fires.
    notifySend = "/usr/bin/notify-send";
  }
  // The delay is added in Unix time so that the calendar carries over: 23:30 plus 3600 seconds
  // gives 00:30 on the next day.
  const vg::LocalTime first = vg::FromUnixTime(vg::ToUnixTime(vg::Device::Now()) + n.delaySeconds);
  std::error_code ec;
  std::filesystem::create_directories(options_.unitDir, ec);
  const std::string base = options_.unitDir + "/" + UnitName(n.id);
  if (!WriteFile(base + ".service", ServiceUnitText(n, notifySend)) || !WriteFile(base + ".timer", TimerUnitText(n, first))) {
    vg::LogError(kLog, "cannot write the reminder's units in " + options_.unitDir);
    return false;
  }
  if (options_.runSystemctl) {
    const std::string timer = UnitName(n.id) + ".timer";
    // The order matters: the reload makes systemd read the new files, enable ties the timer to
    // later sessions, and restart makes a timer that is already running take up its new time,
    // which a plain start would not.
    Queue({Systemctl({"daemon-reload"}), Systemctl({"enable", timer}), Systemctl({"restart", timer})});
  }
  // True means that the files are written and the commands, if used, are queued; a systemctl
  // failure shows up later, in the log only.
  return true;
}

void SystemdReminders::Queue(std::vector<std::vector<std::string>> commands) {
  {
    std::lock_guard lock(mutex_);
    for (auto& c : commands) commands_.push_back(std::move(c));
  }
  wake_.notify_all();
}

void SystemdReminders::Wait() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, since the last command may have been taken out and still be
  // running.
  idle_.wait(lock, [&] { return commands_.empty() && !busy_; });
}

void SystemdReminders::Run() {
  for (;;) {
    std::vector<std::string> cmd;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !commands_.empty(); });
      if (commands_.empty()) return;  // stopping, all done
      cmd = std::move(commands_.front());
      commands_.pop_front();
      // Set under the same lock as the pop, so Wait cannot find the queue empty and the worker
      // idle while a command is about to run.
      busy_ = true;
    }
    // Runs without the lock, so Schedule and Cancel can go on queueing while systemctl takes its
    // time.
    const vg::ProgramResult r = vg::RunProgram(cmd);
    // Taking a timer down that is not there is no failure worth a line.
    if (!r.ok() && cmd[2] != "disable") {
      std::string line;
      for (const std::string& a : cmd) line += (line.empty() ? "" : " ") + a;
      vg::LogWarn(kLog, line + (r.started ? " failed with status " + std::to_string(r.exitCode) : " could not start"));
    }
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
}

}  // namespace velgrim
