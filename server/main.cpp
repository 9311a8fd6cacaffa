/*
 * Turns the command line into options, then prints the help or runs the server.
 */
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "server/options.h"

int main(int argc, char** argv) {
  // Writing to a connection the client has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  velgrim::server::ServerOptions options;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error = velgrim::server::ParseOptions(args, &options);
  if (!error.empty()) {
    std::fprintf(stderr, "velgrim-server: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(velgrim::server::HelpText().c_str(), stdout);
    return 0;
  }
  return velgrim::server::RunServer(options);
}
