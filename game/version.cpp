/*
 * Returns the version as a string literal, which callers must not free.
 */
#include "game/version.h"
namespace velgrim {
const char* GameVersion() { return "0.1.0"; }
}
