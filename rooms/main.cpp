/*
 * Runs the room service: parse the command line, install the memory hooks, start, then leave
 * control to Run. The exit code is 2 for a bad command line, 1 for a failed start and otherwise
 * what Run returns.
 */
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "rooms/enet_memory.h"
#include "rooms/options.h"

namespace {
// A count, not a flag, so a second signal can be told from the first.
volatile std::sig_atomic_t g_signals = 0;
void OnSignal(int) { g_signals = g_signals + 1; }
}  // namespace

int main(int argc, char** argv) {
  velgrim::rooms::Options options;
  std::string error = velgrim::rooms::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
  if (!error.empty()) {
    std::fprintf(stderr, "velgrim-rooms: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(velgrim::rooms::HelpText().c_str(), stdout);
    return 0;
  }
  velgrim::rooms::UsePooledEnetMemory();
  velgrim::rooms::RoomService service(options.service);
  if (!service.Start(&error)) {
    std::fprintf(stderr, "velgrim-rooms: %s\n", error.c_str());
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::printf("velgrim-rooms listening on %s:%u\n", options.service.host.c_str(), static_cast<unsigned>(service.port()));
  // stdout is fully buffered when it goes to a pipe; without the flush a waiting reader would not
  // see the line.
  std::fflush(stdout);
  return service.Run(g_signals);
}
