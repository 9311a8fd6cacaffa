/*
 * Keeps the current RunCast as a plain pointer, without owning it.
 */
#include "game/flow/run_cast.h"

namespace velgrim {

namespace {
RunCast* g_current = nullptr;
}  // namespace

RunCast* RunCast::Current() { return g_current; }
void RunCast::SetCurrent(RunCast* cast) { g_current = cast; }
// A cast that was already replaced leaves its successor registered.
void RunCast::ClearCurrent(RunCast* cast) {
  if (g_current == cast) g_current = nullptr;
}

}  // namespace velgrim
