// The velgrim-rooms program: its command line, start-up line, room log and the drain on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "rooms_fixture.h"
#include "support/rooms_process.h"

namespace velgrim::rooms::test {
namespace {

using namespace std::chrono_literals;
using testsupport::RoomsProcess;

// Clients of a service in another process, stepped from here.
bool Until(std::vector<RawClient*> clients, const std::function<bool()>& done, std::chrono::milliseconds budget = 5s) {
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // budget. Every client taking part has to be in the list, since nothing else steps it; the 1 ms
  // sleep keeps the loop from spinning.
  auto until = std::chrono::steady_clock::now() + budget;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    for (RawClient* c : clients) c->Service();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::optional<Message> Await(std::vector<RawClient*> clients, RawClient& c, Kind kind,
                             std::chrono::milliseconds budget = 5s) {
  std::optional<Message> m;
  // The result can be ignored: on a timeout m is still empty, and that is what the caller tests.
  // Take removes the message, so a second Await for the same kind needs a new one.
  Until(clients, [&] { return (m = c.Take(kind)).has_value(); }, budget);
  return m;
}

TEST(RoomsProgram, HelpAndBadArguments) {
  {
    RoomsProcess help({"--help"}, false);
    EXPECT_NE(help.ReadLine(5s).find("usage: velgrim-rooms"), std::string::npos);
    EXPECT_EQ(help.Wait(5s), 0);
  }
  // Stays alive for the whole test, because the last case tries to listen on its address.
  RoomsProcess holder({});
  ASSERT_NE(holder.port(), 0);
  struct Case {
    std::vector<std::string> args;
    // 2 stands for a command line that is refused, 1 for a valid one whose port cannot be opened.
    int status;
  };
  const Case cases[] = {
      {{"--listen", "nowhere"}, 2},
      {{"--listen", "127.0.0.1:70000"}, 2},
      {{"--max-rooms", "0"}, 2},
      {{"--max-rooms", "ten"}, 2},
      {{"--drop-percent", "101"}, 2},
      {{"--drop-percent"}, 2},
      {{"--frobnicate"}, 2},
      {{"--listen", holder.address()}, 1},  // the port is taken
  };
  for (const auto& c : cases) {
    RoomsProcess p(c.args, false);
    EXPECT_EQ(p.Wait(10s), c.status) << c.args[0];
    std::string err = p.log();
    // The complaint has to be exactly one line, and rfind from position 0 below can only match at
    // the very start, so that line begins with the program's name.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("velgrim-rooms: ", 0), 0u) << err;
  }
}

TEST(RoomsProgram, LogsRoomEventsWithoutWhatPlayersSendAndDrainsOnSigterm) {
  // 30 seconds is long enough that the race below ends by its players leaving and not by the drain
  // time.
  RoomsProcess service({"--drain-seconds", "30"});
  ASSERT_NE(service.port(), 0) << service.log();
  RawClient idle(service.port()), a(service.port()), b(service.port());
  std::vector<RawClient*> all = {&idle, &a, &b};
  ASSERT_TRUE(Until(all, [&] { return idle.connected && a.connected && b.connected; }));
  for (RawClient* c : all) c->Send(Hello("Ann"));
  ASSERT_TRUE(Until(all, [&] { return idle.Count(Kind::Welcome) && a.Count(Kind::Welcome) && b.Count(Kind::Welcome); }));
  a.Send(Create("Night race"));
  ASSERT_TRUE(Await(all, a, Kind::Joined));
  b.Send(Join("Night race"));
  ASSERT_TRUE(Await(all, b, Kind::Joined));
  // A distinctive text, so that finding it in the log could only mean that a call's arguments were
  // written there.
  const std::string secret = "avatar-bytes-3f9c";
  a.Send(Rpc(Target::Others, 1, "SendSyncAvatar", {secret}));
  ASSERT_TRUE(Await(all, b, Kind::Rpc));

  service.Signal(SIGTERM);
  ASSERT_TRUE(Until(all, [&] { return idle.disconnected; }));
  EXPECT_EQ(idle.dropReason, DropReason::Draining);
  // The race in progress goes on until its players leave.
  a.Send(Rpc(Target::Others, 1, "SendStartGame", {}));
  ASSERT_TRUE(Await(all, b, Kind::Rpc));
  // -1 means the process is still running when the 300 ms are over.
  EXPECT_EQ(service.Wait(300ms), -1) << "stopped with a race running";
  a.Send(Leave());
  b.Send(Leave());
  ASSERT_TRUE(Until(all, [&] { return a.disconnected && b.disconnected; })) << service.log();
  EXPECT_EQ(service.Wait(10s), 0);

  std::string log = service.log();
  for (const char* line : {"room 'Night race' created by peer", "room 'Night race' joined by peer", "draining: 1 rooms, 3 connections",
                           "room 'Night race' removed", "velgrim-rooms: stopped"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // Neither the argument nor, below, the name of the call may appear in the log.
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
  EXPECT_EQ(log.find("SendSyncAvatar"), std::string::npos) << log;
}

TEST(RoomsProgram, WithDropPercentFiveReliableCallsStillArriveWholeAndInOrder) {
  // The calls go out about 4 ms apart, some 250 a second, so the raised rate keeps the message
  // limit from ending the connection.
  RoomsProcess service({"--drop-percent", "5", "--rate", "1000"});
  ASSERT_NE(service.port(), 0) << service.log();
  RawClient a(service.port()), b(service.port());
  std::vector<RawClient*> both = {&a, &b};
  // A lost handshake datagram is resent after ENet's backoff: on a busy machine that can take
  // several seconds.
  constexpr auto kLossy = 15s;
  ASSERT_TRUE(Until(both, [&] { return a.connected && b.connected; }, kLossy));
  a.Send(Hello());
  b.Send(Hello());
  ASSERT_TRUE(Await(both, a, Kind::Welcome, kLossy) && Await(both, b, Kind::Welcome, kLossy));
  a.Send(Create("Lossy"));
  ASSERT_TRUE(Await(both, a, Kind::Joined, kLossy));
  b.Send(Join("Lossy"));
  ASSERT_TRUE(Await(both, b, Kind::Joined, kLossy));
  // One call a datagram, so the loss hits calls rather than one bundle of them.
  const int n = 200;
  for (int i = 0; i < n; ++i) {
    b.Send(Rpc(Target::Master, 1, "Call", {std::to_string(i)}));
    auto next = std::chrono::steady_clock::now() + 4ms;
    // The condition is only that 4 ms have passed; the wait is there to keep both clients stepped,
    // so each call is sent before the next is queued.
    Until(both, [&] { return std::chrono::steady_clock::now() > next; });
  }
  // Count leaves the messages in place, so they can be taken one by one below and compared with
  // their index, which shows a lost, doubled or reordered call.
  ASSERT_TRUE(Until(both, [&] { return a.Count(Kind::Rpc) == n; }, 2 * kLossy));
  for (int i = 0; i < n; ++i) ASSERT_EQ(ReadRpc(*a.Take(Kind::Rpc)).args[0], std::to_string(i));
  // With 5 percent loss, 200 datagrams all getting through has a chance of about 0.95^200, or 1 in
  // 28,000, so no resend at all means the option did nothing.
  EXPECT_GT(b.resent() + a.resent(), 0u) << "nothing was lost on the way";
}

TEST(RoomsProgram, ASecondSignalStopsAtOnce) {
  RoomsProcess service({});
  ASSERT_NE(service.port(), 0);
  RawClient a(service.port());
  ASSERT_TRUE(Until({&a}, [&] { return a.connected; }));
  a.Send(Hello());
  ASSERT_TRUE(Await({&a}, a, Kind::Welcome));
  a.Send(Create("Forever"));
  // The player stays in the room to the end, so the first signal alone would leave the service
  // draining.
  ASSERT_TRUE(Await({&a}, a, Kind::Joined));
  service.Signal(SIGTERM);
  // Two signals of the same kind can merge into one while the first is still pending, so the
  // second is sent a little later.
  std::this_thread::sleep_for(100ms);
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(3s), 0);
}

}  // namespace
}  // namespace velgrim::rooms::test
