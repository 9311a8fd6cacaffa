/*
 * Parses the command line and passes valid options to RunGame, whose result becomes the exit code;
 * bad options exit with 2, help with 0.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "game/app/app.h"
#include "game/app/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = velgrim::ParseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "velgrim: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(velgrim::UsageText().c_str(), stdout);
    return 0;
  }
  return velgrim::RunGame(*options);
}
