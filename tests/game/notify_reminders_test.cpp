// The return reminder: which day and delay it picks from the weekday table, that each start
// leaves exactly one reminder counted from that start and repeating at its first delay, the
// systemd units it writes (checked, never run), and nothing scheduled without a session bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/world.h"
#include "engine/device/process.h"
#include "engine/store_test_util.h"
#include "game/notify/call_notifications.h"
#include "game/services/systemd_reminders.h"
#include "game/ui/all_languages.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

namespace fs = std::filesystem;

// Checks the return reminder from the choice of its day to the systemd units written for it. The
// first tests call the pure parts directly: choosing a day, parsing a time and loading the table.
// The ReminderUnits tests then start a CallNotifications component at a fixed local time and read
// back the files its scheduler wrote to a temporary folder. The last tests cover the escaping of
// texts and a machine without a session bus.
std::vector<DayOfWeek> Table(const std::string& allowed, const std::string& time) {
  static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::vector<DayOfWeek> t;
  // allowed needs seven characters, one for each weekday: "ynyyyyy" forbids only Monday. Every day
  // gets the same time.
  for (int i = 0; i < 7; ++i) t.push_back({names[i], allowed[static_cast<size_t>(i)] == 'y', time});
  return t;
}

TEST(ReminderChoice, DayIsTheFirstAllowedWeekdayAtLeastMinDateAheadAndDelayCountsToItsTime) {
  // Thursday 7 March 2019, 10:20:30.
  vg::LocalTime thu{2019, 3, 7, 10, 20, 30};
  // Weekdays count from Sunday as 0, the same order as the table, so Thursday's 4 is also its
  // entry. The copy below keeps it.
  thu.weekday = vg::WeekdayOf(2019, 3, 7);
  ASSERT_EQ(thu.weekday, 4);
  vg::LocalTime thuEvening = thu;
  thuEvening.hour = 21;
  thuEvening.minute = 0;
  thuEvening.second = 0;
  struct Case {
    const char* what;
    vg::LocalTime now;
    std::string allowed;  // Sunday first
    std::string time;
    int days, entry;
    // Negative when the time has already passed today: 19:30 seen from 21:00 is -5400 seconds, and
    // four whole days still leave a delay of 340200.
    int64_t secondsToTime;  // the delay less the whole days
  };
  // In the first case Thursday 4 plus minDate 4 is 8, which wraps to entry 1, Monday. From
  // 10:20:30 to 19:30 are 32970 seconds, so the full delay is 4 * 86400 + 32970 = 378570. With
  // only Thursday allowed the search passes days 4, 5 and 6 and ends at 7.
  const Case cases[] = {
      {"every day allowed: minDate days on", thu, "yyyyyyy", "19:30", 4, 1, 9 * 3600 + 10 * 60 - 30},
      {"Monday not allowed: Tuesday", thu, "ynyyyyy", "19:30", 5, 2, 9 * 3600 + 10 * 60 - 30},
      {"later in the day than the time: the part is negative", thuEvening, "yyyyyyy", "19:30", 4, 1, -90 * 60},
      {"only today's weekday: a week on", thu, "nnnnynn", "19:30", 7, 4, 9 * 3600 + 10 * 60 - 30},
      {"a time that does not parse is midnight", thu, "yyyyyyy", "soon", 4, 1, -(10 * 3600 + 20 * 60 + 30)},
      {"a date in front of the time is not used", thu, "yyyyyyy", "2024-05-01 08:15:05", 4, 1, -(2 * 3600 + 5 * 60 + 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto choice = ChooseReminder(c.now, 4, Table(c.allowed, c.time));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->days, c.days);
    EXPECT_EQ(choice->entry, c.entry);
    EXPECT_EQ(choice->delaySeconds, c.days * 86400LL + c.secondsToTime);
  }
  EXPECT_FALSE(ChooseReminder(thu, 4, Table("nnnnnnn", "19:30"))) << "no weekday allows a reminder";
  EXPECT_FALSE(ChooseReminder(thu, 4, {})) << "a table without its seven days";
}

TEST(ReminderChoice, TimeOfDayTexts) {
  struct Case {
    const char* text;
    bool ok;
    int h, m, s;
  };
  const Case cases[] = {{"19:30", true, 19, 30, 0},     {"7:05", true, 7, 5, 0},      {"19:30:15", true, 19, 30, 15},
                        {"2024-05-01T06:07:08", true, 6, 7, 8}, {"24:00", false, 0, 0, 0}, {"19:60", false, 0, 0, 0},
                        {"19:30x", false, 0, 0, 0},     {"", false, 0, 0, 0},         {"-1:30", false, 0, 0, 0}};
  for (const Case& c : cases) {
    // The -1 values show that a failed parse also writes zeros: left untouched they would sum to
    // -10101 below, not 0. A good time reads as one number, 19:30:15 as 193015.
    int h = -1, m = -1, s = -1;
    EXPECT_EQ(ParseTimeOfDay(c.text, &h, &m, &s), c.ok) << c.text;
    EXPECT_EQ(h * 10000 + m * 100 + s, c.h * 10000 + c.m * 100 + c.s) << c.text;
  }
}

TEST(ReminderTable, TheShippedTableLoadsAndBrokenOnesAreRefusedWithTheReason) {
  std::string error;
  auto shipped = LoadReminderTable(DefaultReminderTablePath(), &error);
  ASSERT_TRUE(shipped) << error;
  EXPECT_EQ(shipped->dayOfWeek.size(), 7u);
  EXPECT_EQ(shipped->dayOfWeek[0].dayName, "Sunday");
  EXPECT_EQ(shipped->minDate, 4);

  vgtest::TempDir dir;
  const std::string path = dir.path() + "/reminders.json";
  // Each text is paired with a word its error must hold. The third is wrong in two ways, so it
  // also fixes the order: minDate is checked before the number of weekdays. The last has seven
  // entries and fails only when their fields are read.
  const std::pair<const char*, const char*> broken[] = {
      {"not json", "JSON"},
      {R"({"dayOfWeek": []})", "seven weekdays"},
      {R"({"minDate": -2, "dayOfWeek": []})", "minDate"},
      {R"({"dayOfWeek": [1,2,3,4,5,6,7]})", "dayName"},
  };
  for (const auto& [text, reason] : broken) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the loader opens it.
    std::ofstream(path) << text;
    EXPECT_FALSE(LoadReminderTable(path, &error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_FALSE(LoadReminderTable(dir.path() + "/missing.json", &error));
}

// The units of a scheduler that writes them only, in a folder of the test.
class ReminderUnits : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    AllLanguages::EnsureBuilt();
    SystemdReminderOptions o;
    o.unitDir = units.path() + "/systemd/user";
    // The unit files are written but systemctl is not run, so no test timer reaches the session of
    // whoever runs the tests.
    o.runSystemctl = false;
    InstallNotifications(std::make_unique<SystemdReminders>(o));
  }
  void TearDown() override {
    // The scheduler is taken out before the base class cleans up, so it does not stay installed
    // for later tests.
    InstallNotifications(nullptr);
    StateTest::TearDown();
  }
  // One start of the scene that holds the reminder, at `now`.
  void StartAt(vg::LocalTime now, bool loop = true) {
    vg::Device::SetFixedLocalTime(now);
    std::string error;
    auto table = LoadReminderTable(DefaultReminderTablePath(), &error);
    ASSERT_TRUE(table) << error;
    vg::World world;
    CallNotifications* call = nullptr;
    {
      // The fields are filled inside the build scope, before the step below runs the component
      // with its table.
      vg::World::BuildScope scene(world);
      call = world.CreateObject("CallNotifications")->AddComponent<CallNotifications>();
      call->dayOfWeek = table->dayOfWeek;
      call->loopRemind = loop;
    }
    world.Step(1.0f / 60);
    // Copied out here because the component goes with its world when this function returns.
    lastDelay = call->timeDelay;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(units.path() + "/systemd/user")) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Read(const std::string& name) const {
    std::ifstream f(units.path() + "/systemd/user/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // The line break before the key and the "=" after it make the whole key match: "Unit" does not
  // find OnUnitActiveSec. The 2 added to the key's length skips those two characters. The unit's
  // very first line can't be found this way.
  std::string Line(const std::string& text, const std::string& key) const {
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "<none>";
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
  }

  vgtest::TempDir units;
  int lastDelay = 0;
};

TEST_F(ReminderUnits, TwoStartsInOneDayLeaveOneReminderCountedFromTheSecondThatRepeatsAtItsFirstDelay) {
  StartAt({2019, 3, 7, 9, 0, 0});
  const int firstDelay = lastDelay;
  StartAt({2019, 3, 7, 15, 45, 10});
  EXPECT_EQ(Files(), (std::vector<std::string>{"velgrim-reminder-1.service", "velgrim-reminder-1.timer"}))
      << "one reminder pending";
  // The shipped table has no reminders on Mondays: Thursday + 4 is Monday, so Tuesday 12th
  // at its 19:30, counted from 15:45:10.
  EXPECT_EQ(lastDelay, 5 * 86400 + (19 - 15) * 3600 + (30 - 45) * 60 - 10);
  // From 9:00 the same Tuesday is 469800 seconds away, from 15:45:10 only 445490, so equal delays
  // would mean that the second start had not counted afresh.
  EXPECT_NE(lastDelay, firstDelay);
  const std::string timer = Read("velgrim-reminder-1.timer");
  EXPECT_EQ(Line(timer, "OnCalendar"), "2019-03-12 19:30:00");
  EXPECT_EQ(Line(timer, "OnUnitActiveSec"), std::to_string(lastDelay) + "s") << "repeats at the first delay";
  // With this setting systemd makes up for a calendar time missed while the machine was off.
  EXPECT_EQ(Line(timer, "Persistent"), "true");
  EXPECT_EQ(Line(timer, "Unit"), "velgrim-reminder-1.service");
  EXPECT_EQ(Line(timer, "WantedBy"), "timers.target");

  const std::string service = Read("velgrim-reminder-1.service");
  EXPECT_EQ(Line(service, "Type"), "oneshot");
  const std::string exec = Line(service, "ExecStart");
  EXPECT_NE(exec.find("notify-send --app-name=Velgrim"), std::string::npos) << exec;
  // The expected text goes through the same quoting as the unit, so the check holds whatever
  // characters the translation contains.
  EXPECT_NE(exec.find(SystemdReminders::QuoteArgument(AllLanguages::Text(AllLanguages::notifiTitle, 0))), std::string::npos)
      << exec;
  EXPECT_NE(exec.find(SystemdReminders::QuoteArgument(AllLanguages::Text(AllLanguages::notifiContent, 0))), std::string::npos)
      << exec;

  // A single reminder, when the table asks for one: no repetition.
  StartAt({2019, 3, 7, 15, 45, 10}, false);
  EXPECT_EQ(Line(Read("velgrim-reminder-1.timer"), "OnUnitActiveSec"), "<none>");
}

TEST_F(ReminderUnits, TheReminderSpeaksThePlayersLanguage) {
  // The language is set before the start because the texts are written into the unit at that
  // moment; changing it later would not alter the file.
  Modules::indexLanguage = AllLanguages::IndexOfCode("JP");
  ASSERT_GE(Modules::indexLanguage, 0);
  StartAt({2019, 3, 7, 9, 0, 0});
  const std::string exec = Line(Read("velgrim-reminder-1.service"), "ExecStart");
  EXPECT_NE(exec.find(SystemdReminders::QuoteArgument(AllLanguages::Text(AllLanguages::notifiContent, Modules::indexLanguage))),
            std::string::npos)
      << exec;
}

TEST(ReminderUnitText, TextsReachNotifySendAsTheyAreWhateverTheyHold) {
  LocalNotification n;
  n.title = "-Velgrim \"100%\"";
  n.text = "Come back, $USER\\\nnow";
  // The path is only put into the text here, so the program need not exist; the check by systemd
  // further down uses the real one.
  const std::string service = SystemdReminders::ServiceUnitText(n, "/usr/bin/notify-send");
  // Quotes and backslashes escaped, specifiers and variables doubled, the line break gone,
  // and "--" before the texts so a leading dash is no option.
  EXPECT_NE(service.find("\nExecStart=/usr/bin/notify-send --app-name=Velgrim --urgency=normal "
                         "--hint=string:sound-name:message-new-instant -- "
                         "\"-Velgrim \\\"100%%\\\"\" \"Come back, $$USER\\\\ now\"\n"),
            std::string::npos)
      << service;
  // Seven is the number of line breaks in the unit's own layout. The one inside the text became a
  // space, so it adds none.
  EXPECT_EQ(std::count(service.begin(), service.end(), '\n'), 7) << "no text can add a line of its own";

  // systemd itself reads both units as meant (checked, never loaded or run).
  vgtest::TempDir dir;
  const std::string notifySend = vg::FindProgram("notify-send");
  ASSERT_FALSE(notifySend.empty()) << "libnotify-bin (scripts/install-deps.sh)";
  // systemd-analyze also checks that the command can be run, hence the path found on this machine.
  vgtest::WriteFile(dir / "velgrim-reminder-1.service", SystemdReminders::ServiceUnitText(n, notifySend));
  n.repeatSeconds = 345600;
  vgtest::WriteFile(dir / "velgrim-reminder-1.timer", SystemdReminders::TimerUnitText(n, {2030, 1, 2, 19, 30, 0}));
  // Both files are passed together because the timer names the service it starts.
  const vg::ProgramResult verify =
      vg::RunProgram({"systemd-analyze", "verify", dir / "velgrim-reminder-1.service", dir / "velgrim-reminder-1.timer"});
  EXPECT_TRUE(verify.ok()) << "systemd-analyze verify: status " << verify.exitCode;
}

TEST(ReminderSessionBus, WithoutOneNothingIsScheduledAndALineSaysWhy) {
  vgtest::TempDir runtime, units;
  vgtest::EnvVar noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // The bus can be found through either variable, so both are overridden, and the two guards must
  // live until the end of the test.
  vgtest::EnvVar noSocket("XDG_RUNTIME_DIR", runtime.path().c_str());  // no "bus" socket there
  EXPECT_FALSE(SystemdReminders::HasUserSessionBus());
  SystemdReminderOptions o;
  o.unitDir = units.path() + "/user";
  SystemdReminders scheduler(o);
  // Capturing starts before Cancel, so the count of one line below covers both calls: the reason
  // is not repeated for the second.
  vgtest::StderrCapture capture;
  scheduler.Cancel(1);
  LocalNotification n;
  n.delaySeconds = 100;
  EXPECT_FALSE(scheduler.Schedule(n));
  const std::string log = capture.Stop();
  EXPECT_NE(log.find("no user session bus"), std::string::npos) << log;
  EXPECT_EQ(vgtest::StderrCapture::Lines(log), 1) << log;
  // Not even the folder is made, so the bus is checked before anything is written.
  EXPECT_FALSE(fs::exists(o.unitDir));
}

}  // namespace
}  // namespace velgrim
