#pragma once
// Starting other programs of the desktop (xdg-open, systemctl, xdg-user-dir): always by their
// path with a fixed list of arguments, never through a shell, so no text of ours or the
// player's is ever read as a command.
#include <string>
#include <vector>

namespace vg {

// The full path of `program` found on $PATH (or /usr/local/bin:/usr/bin:/bin), or empty.
std::string FindProgram(const std::string& program);

struct ProgramResult {
  bool started = false;  // the program was found and ran
  int exitCode = -1;     // its exit status (-1 when it was killed or did not start)
  std::string output;    // what it wrote to standard output (the first 64 KiB)
  bool ok() const { return started && exitCode == 0; }
};

// Runs argv[0] (a name looked up on $PATH, or a path) with the other arguments, waits for it
// and collects its standard output; standard input and error go to /dev/null.
ProgramResult RunProgram(const std::vector<std::string>& argv);

// Starts argv as above without waiting (a player, a browser) and without leaving a zombie.
// False when the program is missing or could not be started.
bool StartProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace vg
