/*
 * Turns script text into a list of timed lines sorted by frame. ParseInputScript cuts the text at
 * newlines, drops comments and blanks, and hands what is left to ParseLine, which eats it word by
 * word from the front. The helpers pass views into the caller's text, and only a path or text
 * argument is copied into the result. A malformed line throws LineError, which is caught inside
 * the same loop and becomes a false return with an empty list.
 */
#include "engine/input/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/log.h"

namespace vg {

namespace {

constexpr int64_t kMaxFrame = 1'000'000'000;

// '\n' is absent because lines are split on it beforehand; '\r' is here so that files with CRLF
// endings parse the same.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; s keeps the (trimmed) rest.
std::string_view NextWord(std::string_view& s) {
  // "tap 10 20" returns "tap" and leaves "10 20" in s. With nothing left the word is empty, which
  // callers use to detect a missing argument.
  s = Trim(s);
  size_t end = 0;
  while (end < s.size() && !IsSpace(s[end])) ++end;
  std::string_view word = s.substr(0, end);
  s = Trim(s.substr(end));
  return word;
}

// ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ParseFloat(std::string_view s, float& v) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, v);
  // The whole word must be used up, so "12px" fails; from_chars also accepts "inf" and "nan",
  // which isfinite turns away.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

struct LineError {
  std::string message;
};

// The script's own text in a message: its first 80 bytes, escaped.
std::string Echo(std::string_view s) { return EscapeForLog(s); }

void ParseLine(std::string_view rest, ScriptLine& line) {
  std::string_view frameWord = NextWord(rest);
  int64_t frame = 0;
  auto r = std::from_chars(frameWord.data(), frameWord.data() + frameWord.size(), frame);
  // Overflow sets ec, so a number too big for int64_t is reported here and not by the range check
  // below.
  if (r.ec != std::errc() || r.ptr != frameWord.data() + frameWord.size())
    throw LineError{"frame '" + Echo(frameWord) + "' is not a whole number"};
  if (frame < 1 || frame > kMaxFrame) throw LineError{"frame " + Echo(frameWord) + " is out of range (1 and up)"};
  line.frame = frame;

  std::string_view actionWord = NextWord(rest);
  if (actionWord.empty()) throw LineError{"an action is missing after the frame number"};
  const std::string action = Lower(actionWord);

  // Takes the next two words of rest. If X is missing then Y is empty too, so testing ys covers
  // both.
  auto point = [&]() {
    std::string_view xs = NextWord(rest), ys = NextWord(rest);
    if (ys.empty()) throw LineError{action + " needs X Y"};
    float x, y;
    if (!ParseFloat(xs, x) || !ParseFloat(ys, y))
      throw LineError{action + ": '" + Echo(xs) + " " + Echo(ys) + "' are not numbers"};
    // The far edges count as inside: 480 800 is accepted, 480.5 800 is not.
    if (x < 0 || x > 480 || y < 0 || y > 800)
      throw LineError{action + ": " + Echo(xs) + " " + Echo(ys) + " is outside the 480x800 screen"};
    line.position = {x, y};
  };

  if (action == "tap" || action == "press" || action == "move" || action == "release") {
    line.action = action == "tap"     ? ScriptAction::Tap
                  : action == "press" ? ScriptAction::Press
                  : action == "move"  ? ScriptAction::Move
                                      : ScriptAction::Release;
    point();
  } else if (action == "swipe") {
    line.action = ScriptAction::Swipe;
    std::string dir = Lower(NextWord(rest));
    if (dir == "left") line.direction = SwipeDirection::Left;
    else if (dir == "right") line.direction = SwipeDirection::Right;
    else if (dir == "up") line.direction = SwipeDirection::Up;
    else if (dir == "down") line.direction = SwipeDirection::Down;
    else if (dir.empty()) throw LineError{"swipe needs a direction (left, right, up, down)"};
    else throw LineError{"swipe direction '" + Echo(dir) + "' is not left, right, up or down"};
  } else if (action == "doubletap") {
    line.action = ScriptAction::DoubleTap;
  } else if (action == "click") {
    line.action = ScriptAction::Click;
    if (rest.empty()) throw LineError{"click needs an object path"};
    line.path = std::string(rest);
    // The argument is the whole remainder, inner spaces included; emptying rest keeps the leftover
    // check at the end from rejecting it.
    rest = {};
  } else if (action == "type") {
    line.action = ScriptAction::Type;
    if (rest.empty()) throw LineError{"type needs the text to type"};
    // Case and inner spacing survive, but blanks at either end were trimmed and anything from a
    // '#' on was cut before this point.
    line.text = std::string(rest);
    rest = {};
  } else if (action == "key") {
    line.action = ScriptAction::Key;
    std::string name = Lower(NextWord(rest));
    if (name == "left") line.key = InputKey::Left;
    else if (name == "right") line.key = InputKey::Right;
    else if (name == "up") line.key = InputKey::Up;
    else if (name == "down") line.key = InputKey::Down;
    else if (name == "space") line.key = InputKey::Space;
    else if (name == "escape" || name == "back") line.key = InputKey::Back;
    else if (name.empty()) throw LineError{"key needs a name (left, right, up, down, space, escape, back)"};
    else throw LineError{"unknown key '" + Echo(name) + "' (left, right, up, down, space, escape, back)"};
  } else {
    throw LineError{"unknown action '" + Echo(actionWord) +
                    "' (tap, press, move, release, swipe, doubletap, click, key, type)"};
  }
  // Catches surplus words for the actions with fixed arguments, such as "tap 10 20 30".
  if (!rest.empty()) throw LineError{"unexpected '" + Echo(rest) + "' after " + Echo(action)};
}

}  // namespace

bool ParseInputScript(std::string_view text, InputScript& out, std::string& error) {
  out.lines.clear();
  error.clear();
  int lineNumber = 0;
  while (!text.empty() || lineNumber == 0) {
    ++lineNumber;
    size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    // The last line needs its own case: npos + 1 wraps to 0, which would hand back the same text
    // forever.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
    raw = Trim(raw);
    // Skipped lines have already been counted, so error messages match the numbering of the source
    // text.
    if (raw.empty()) continue;
    ScriptLine line;
    line.lineNumber = lineNumber;
    try {
      ParseLine(raw, line);
    } catch (const LineError& e) {
      error = "line " + std::to_string(lineNumber) + ": " + e.message;
      // Lines parsed before the bad one are discarded too, so a failed script never plays in part.
      out.lines.clear();
      return false;
    }
    out.lines.push_back(std::move(line));
  }
  // Stability keeps source order within a frame: frames 5, 2, 5 become 2, then the first 5, then
  // the second.
  std::stable_sort(out.lines.begin(), out.lines.end(),
                   [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
  return true;
}

}  // namespace vg
