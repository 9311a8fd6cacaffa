#pragma once
#include "game/app/options.h"

namespace velgrim {
// Runs the game until it quits or --frames runs out; returns the exit status.
int RunGame(const Options& options);
}
