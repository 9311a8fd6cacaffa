/*
 * Checks the parser that turns the text of an input script into a list of actions sorted by frame,
 * and the loader that reads such text from a file. One test follows a good script field by field;
 * the others feed bad text and compare the message. A script is accepted or refused as a whole:
 * one bad line leaves no lines behind, and the error names the line. The loader adds the file's
 * path to that message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input/input.h"

using namespace vg;

TEST(InputScript, ParsesEveryActionCommentsAndOrder) {
  const char* text =
      "# warm-up, then play\n"
      "10 tap 240 400   # the play area\n"
      "\n"
      "  5 key escape\n"
      "20 swipe left\n"
      "20 SWIPE Up\n"
      "30 press 10.5 20\r\n"
      "31 move 100 20\n"
      "32 release 480 800\n"
      "40 doubletap\n"
      "50 click Canvas/Main Menu/ButtonPlay   \n"
      "60 key space\n"
      "61 key back\n"
      "62 key right\n"
      "63 type Ann  Marie # typed text ends at a comment\n";
  // The text has 15 lines; the comment line and the blank one yield nothing, which leaves 13
  // entries.
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, script, error)) << error;
  ASSERT_EQ(script.lines.size(), 13u);
  const auto& l = script.lines;
  // Sorted by frame; lines of one frame keep their order.
  EXPECT_EQ(l[0].frame, 5);
  EXPECT_EQ(l[0].action, ScriptAction::Key);
  // "escape" and "back" are two names for the same key, as entry 10 shows.
  EXPECT_EQ(l[0].key, InputKey::Back);
  // Line numbers count from 1 in the source text, comments and blank lines included, and stay with
  // the entry when sorting moves it to the front.
  EXPECT_EQ(l[0].lineNumber, 4);
  EXPECT_EQ(l[1].action, ScriptAction::Tap);
  EXPECT_EQ(l[1].position, Vec2(240, 400));
  EXPECT_EQ(l[2].direction, SwipeDirection::Left);
  EXPECT_EQ(l[3].direction, SwipeDirection::Up);
  EXPECT_EQ(l[4].action, ScriptAction::Press);
  // This line ends in \r\n, and the carriage return must not spoil the last number.
  EXPECT_EQ(l[4].position, Vec2(10.5f, 20));
  EXPECT_EQ(l[5].action, ScriptAction::Move);
  EXPECT_EQ(l[6].action, ScriptAction::Release);
  EXPECT_EQ(l[6].position, Vec2(480, 800));
  EXPECT_EQ(l[7].action, ScriptAction::DoubleTap);
  EXPECT_EQ(l[8].action, ScriptAction::Click);
  EXPECT_EQ(l[8].path, "Canvas/Main Menu/ButtonPlay");  // the rest of the line, spaces and all
  EXPECT_EQ(l[9].key, InputKey::Space);
  EXPECT_EQ(l[10].key, InputKey::Back);
  EXPECT_EQ(l[11].key, InputKey::Right);
  EXPECT_EQ(l[12].action, ScriptAction::Type);
  // The two inner spaces are kept, while the space before the comment is trimmed.
  EXPECT_EQ(l[12].text, "Ann  Marie");

  // The script still holds 13 entries from above, so a successful parse must replace them and not
  // add to them.
  ASSERT_TRUE(ParseInputScript("# nothing but a comment", script, error));
  EXPECT_TRUE(script.lines.empty());
}

TEST(InputScript, MalformedLinesNameTheirLine) {
  // Frames start at 1 and must be whole numbers: 0 and -2 are out of range, while 1.5 and x are
  // not whole numbers at all and get a different message.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 tap 10", "line 1: tap needs X Y"},
      {"# a\n\n3 jump", "line 3: unknown action 'jump'"},
      {"0 tap 1 1", "line 1: frame 0 is out of range"},
      {"x tap 1 1", "line 1: frame 'x' is not a whole number"},
      {"1.5 tap 1 1", "line 1: frame '1.5' is not a whole number"},
      {"-2 tap 1 1", "line 1: frame -2 is out of range"},
      {"7", "line 1: an action is missing"},
      {"1 tap 500 10", "line 1: tap: 500 10 is outside the 480x800 screen"},
      {"1 move a b", "line 1: move: 'a b' are not numbers"},
      {"1 press 1 nan", "line 1: press: '1 nan' are not numbers"},
      {"1 swipe sideways", "line 1: swipe direction 'sideways' is not left, right, up or down"},
      {"2 tap 1 1\n3 swipe", "line 2: swipe needs a direction"},
      {"1 key f1", "line 1: unknown key 'f1'"},
      {"1 click   # nothing to click", "line 1: click needs an object path"},
      {"1 type", "line 1: type needs the text to type"},
      {"1 doubletap now", "line 1: unexpected 'now' after doubletap"},
      {"1 tap 1 1 1", "line 1: unexpected '1' after tap"},
  };
  for (const Case& c : cases) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, script, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  gave: " << error;
    // One row has a good first line and a bad second one; the good line must not remain.
    EXPECT_TRUE(script.lines.empty());
  }
}

// What an error quotes of the script is its first 80 bytes, escaped: a huge word or raw bytes
// never make a huge or broken log line.
TEST(InputScript, ErrorsQuoteABoundedEscapedPiece) {
  // The first row holds a word of 10 MiB, of which 80 bytes and three dots remain. The second
  // needs its explicit length because a plain literal would stop at the zero byte.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"1 " + std::string(10 << 20, 'w'), "line 1: unknown action '" + std::string(80, 'w') + "...'"},
      {std::string("1 t\0p\x1b[2J 1 1", 14), "line 1: unknown action 't\\x00p\\x1b[2J'"},
      {"1 key \xff\xfe", "line 1: unknown key '\\xff\\xfe'"},
      {"1 tap 1 1 " + std::string(500, 'z'), "unexpected '" + std::string(80, 'z') + "...' after tap"},
  };
  for (const Case& c : cases) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, script, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error.substr(0, 300);
    EXPECT_LT(error.size(), 200u);
    // The length of 4 makes the zero byte one of the characters searched for; without it the set
    // would end after \r and the escape byte would go unchecked.
    EXPECT_EQ(error.find_first_of(std::string("\n\r\0\x1b", 4)), std::string::npos);
  }
}

TEST(InputScript, FileErrorsNameTheFile) {
  Input input;
  std::string error;
  EXPECT_FALSE(input.LoadScriptFile("/nonexistent/run.txt", error));
  EXPECT_NE(error.find("/nonexistent/run.txt"), std::string::npos) << error;

  auto path = std::filesystem::temp_directory_path() / "velgrim_bad_script.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << "1 tap 1 1\n2 fly\n";
  EXPECT_FALSE(input.LoadScriptFile(path.string(), error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_NE(error.find("line 2: unknown action 'fly'"), std::string::npos) << error;
  std::filesystem::remove(path);

  // A folder is not an (empty) script.
  EXPECT_FALSE(input.LoadScriptFile(std::filesystem::temp_directory_path().string(), error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}
