#pragma once
// The real velgrim-rooms for tests, as a child process on a free loopback port (or the one the
// arguments name); its start-up line gives the port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace testsupport {

class RoomsProcess : public ChildProcess {
 public:
  static std::string BinaryPath() { return std::string(VELGRIM_BINARY_DIR) + "/rooms/velgrim-rooms"; }

  // Runs velgrim-rooms with `args`. To serve, it listens on a free loopback port unless args
  // name one, and the start-up line is awaited (port() is 0 when it did not come).
  explicit RoomsProcess(std::vector<std::string> args, bool serve = true) : ChildProcess(Argv(args, serve)) {
    if (!serve) return;
    const std::string banner = "velgrim-rooms listening on 127.0.0.1:";
    std::string line = ReadLine(std::chrono::seconds(10));
    if (line.rfind(banner, 0) == 0) port_ = static_cast<uint16_t>(std::stoi(line.substr(banner.size())));
  }

  // A UDP port on loopback that was free a moment ago, to start a service on again and again.
  static uint16_t FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
  }

  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static std::vector<std::string> Argv(std::vector<std::string> args, bool serve) {
    std::vector<std::string> argv = {BinaryPath()};
    if (serve && std::find(args.begin(), args.end(), "--listen") == args.end())
      argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  uint16_t port_ = 0;
};

}  // namespace testsupport
