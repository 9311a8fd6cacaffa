#pragma once
// The record as JSON: one member per field of plain type, named as the field (enums as their
// numbers, pairs as [x, y], colours as [r, g, b, a]). References to scene objects and
// resources are left out. Used by --dump-state.
#include <string>

namespace velgrim {

std::string DumpStateJson();

}  // namespace velgrim
