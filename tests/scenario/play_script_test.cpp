// scripts/play.sh refuses clearly, and before installing or building anything, what it cannot
// play with: no display, a port that is no port, and a port some other program holds.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "scenario/run_program.h"

namespace {

// A socket of this test bound to a free loopback port, held while the object lives.
class HeldPort {
 public:
  explicit HeldPort(int type) : fd_(::socket(AF_INET, type, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd_, 1) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::string port() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

scenario::ProgramResult Play(const std::string& env) {
  return scenario::RunShell("env -u DISPLAY -u WAYLAND_DISPLAY " + env + " bash " +
                            scenario::Quote(std::string(VELGRIM_SOURCE_DIR) + "/scripts/play.sh"));
}

TEST(PlayScript, RefusesWhatItCannotPlayWithInOneClearMessage) {
  const HeldPort tcp(SOCK_STREAM), udp(SOCK_DGRAM);
  // A port free a moment ago, for the score server while the room port is the one held.
  const std::string freeTcp = HeldPort(SOCK_STREAM).port();
  ASSERT_NE(tcp.port(), "0");
  ASSERT_NE(udp.port(), "0");
  struct Case {
    std::string env;
    std::string says;
  };
  const Case cases[] = {
      {"", "no display"},
      {"DISPLAY=:9 VELGRIM_SERVER_PORT=80a", "VELGRIM_SERVER_PORT must be a port number"},
      {"DISPLAY=:9 VELGRIM_ROOMS_PORT=70000", "VELGRIM_ROOMS_PORT must be a port number"},
      {"DISPLAY=:9 VELGRIM_SERVER_PORT=" + tcp.port(), "TCP port " + tcp.port() + " is taken by another program"},
      {"DISPLAY=:9 VELGRIM_SERVER_PORT=" + tcp.port(), "VELGRIM_SERVER_PORT="},
      {"WAYLAND_DISPLAY=wayland-9 VELGRIM_SERVER_PORT=" + freeTcp + " VELGRIM_ROOMS_PORT=" + udp.port(),
       "UDP port " + udp.port() + " is taken by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const scenario::ProgramResult r = Play(c.env);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("install-deps"), std::string::npos) << "nothing is installed before the refusal";
  }
}

}  // namespace
