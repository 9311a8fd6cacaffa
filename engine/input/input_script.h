#pragma once
// Timed input scripts (--script FILE): one event a line, "FRAME ACTION [ARGS]".
//   FRAME                  the frame it happens in (World::time.frameCount; the first is 1)
//   tap X Y                press and release (next frame) at X Y
//   press X Y / move X Y / release X Y   the synthetic finger, one step at a time
//   swipe left|right|up|down             the same swipe an arrow key makes
//   doubletap              the double tap Space makes
//   click OBJECT-PATH      presses the button at that object path (rest of the line)
//   key NAME               left, right, up, down, space, escape or back
// X Y are in the 480x800 reference space (y down) and are scaled to the real screen. "#"
// starts a comment; blank lines are skipped. Lines may come in any order; lines of the same
// frame keep theirs. Gestures (tap, swipe, doubletap, keys) queue one after another on the
// synthetic finger; press/move/release drive that finger directly, so keep them apart from
// a running gesture.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace vg {

enum class SwipeDirection : uint8_t { Left, Right, Up, Down };
enum class InputKey : uint8_t { Left, Right, Up, Down, Space, Back };

enum class ScriptAction : uint8_t { Tap, Press, Move, Release, Swipe, DoubleTap, Click, Key, Type };

struct ScriptLine {
  int64_t frame = 0;
  ScriptAction action = ScriptAction::Tap;
  Vec2 position;                                  // tap, press, move, release
  SwipeDirection direction = SwipeDirection::Left;  // swipe
  InputKey key = InputKey::Back;                  // key
  std::string path;                               // click
  std::string text;                               // type: the rest of the line, as typed
  int lineNumber = 0;                             // in the source text, from 1
};

struct InputScript {
  std::vector<ScriptLine> lines;  // sorted by frame
};

// Returns false and sets error to "line N: ..." for the first malformed line; what it quotes of
// the line is at most 80 bytes of it, escaped.
bool ParseInputScript(std::string_view text, InputScript& out, std::string& error);

}  // namespace vg
