#pragma once
// velgrim-rooms' command line.
#include <string>
#include <vector>

#include "rooms/service.h"

namespace velgrim::rooms {

struct Options {
  ServiceConfig service;
  bool help = false;
};

// Empty on success, else one line saying what is wrong.
std::string ParseOptions(const std::vector<std::string>& args, Options* out);
std::string HelpText();

}  // namespace velgrim::rooms
