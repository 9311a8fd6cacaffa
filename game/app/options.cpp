/*
 * Turns the argument list into Options, or stops at the first bad argument with one line saying
 * why. ParseOptions walks the list once from left to right; an option that takes a value also
 * consumes the argument after it, and a repeated option overwrites the earlier value. Rules that
 * join two options are checked after the walk, so their order on the command line does not matter.
 * ParseOptions and UsageText both call RegisterGameScreens before they read the screen catalog,
 * since they depend on its names.
 */
#include "game/app/options.h"

#include <charconv>

#include "game/flow/game_screens.h"
#include "game/ui/screens/screen_catalog.h"
#include "game/services/enet_multiplayer.h"

namespace velgrim {

namespace {
// The whole text must be the number: from_chars stops at the first character it cannot use, so p
// == e refuses "12x", and empty or overflowing text comes back as an error in ec. A value below
// min has already been written to out, so callers drop it on false.
bool ParseInt(const std::string& s, int64_t& out, int64_t min) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e && out >= min;
}
// A minus sign is refused, because from_chars does not read one for an unsigned type.
bool ParseU64(const std::string& s, uint64_t& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}
}  // namespace

std::string UsageText() {
  RegisterGameScreens();
  std::string names;
  for (const ScreenEntry& e : ScreenCatalog()) names += (names.empty() ? "" : " ") + e.name;
  return "usage: velgrim [options]\n"
         "  --headless             no window and no sound\n"
         "  --data-dir DIR         where the settings store and device id live\n"
         "  --seed N               seed of the random streams\n"
         "  --frames N             stop after N frames\n"
         "  --script FILE          play timed input from FILE (FRAME ACTION [ARGS] per line)\n"
         "  --dump-state FILE      write the game state as JSON at exit\n"
         "  --screenshot FILE      write a PNG of frame --at-frame N (works headless)\n"
         "  --at-frame N           frame of the screenshot (default 1)\n"
         "  --autoplay             a built-in player plays\n"
         "  --race                 with --autoplay: it presses online and races whoever it is matched with\n"
         "  --scene NAME           start in the named scene (for example Gallery)\n"
         "  --open NAME            once the main page shows, open the page or dialog NAME\n"
         "  --score-server URL     score, missions and challenges server\n"
         "  --rooms HOST:PORT      room service of the online race\n"
         "  --unpaced              a window draws frames as fast as it can (measurements)\n"
         "  --frame-times FILE     write each frame's interval and work time in ms at exit\n"
         "  --record FILE          record the run as a video (H.264 MP4; works headless)\n"
         "  --size WxH             window or picture size in pixels (default 480x800)\n"
         "  --help                 this text\n"
         "pages and dialogs for --open: " +
         names + "\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  auto fail = [&](const std::string& msg) -> std::optional<Options> {
    if (error) *error = msg;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, so the loop's own ++i then passes it. The next argument is taken as
    // it stands, even when it begins with dashes.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--race") {
      o.race = true;
    } else if (a == "--unpaced") {
      o.unpaced = true;
    } else if (a == "--frame-times") {
      if (!value(o.frameTimesFile) || o.frameTimesFile.empty()) return fail("--frame-times needs a file");
    } else if (a == "--data-dir") {
      if (!value(o.dataDir) || o.dataDir.empty()) return fail("--data-dir needs a folder");
    } else if (a == "--seed") {
      if (!value(v) || !ParseU64(v, o.seed)) return fail("--seed needs a whole number");
      // Tells a seed of 0 that was asked for from the default 0.
      o.seedGiven = true;
    } else if (a == "--frames") {
      if (!value(v) || !ParseInt(v, o.frames, 1)) return fail("--frames needs a number of frames above 0");
    } else if (a == "--at-frame") {
      if (!value(v) || !ParseInt(v, o.atFrame, 1)) return fail("--at-frame needs a frame number above 0");
    } else if (a == "--script") {
      if (!value(o.scriptFile)) return fail("--script needs a file");
    } else if (a == "--dump-state") {
      if (!value(o.dumpStateFile)) return fail("--dump-state needs a file");
    } else if (a == "--screenshot") {
      if (!value(o.screenshotFile)) return fail("--screenshot needs a file");
    } else if (a == "--record") {
      if (!value(o.recordFile) || o.recordFile.empty()) return fail("--record needs a file");
    } else if (a == "--scene") {
      if (!value(o.scene) || o.scene.empty()) return fail("--scene needs a scene name");
    } else if (a == "--open") {
      if (!value(o.open) || o.open.empty()) return fail("--open needs the name of a page or dialog (see --help)");
      RegisterGameScreens();
      if (!IsRegisteredScreen(o.open)) return fail("no page or dialog named '" + o.open + "' (see --help)");
    } else if (a == "--score-server") {
      if (!value(o.scoreServer) || (o.scoreServer.rfind("http://", 0) != 0 && o.scoreServer.rfind("https://", 0) != 0))
        return fail("--score-server needs an http:// or https:// address");
    } else if (a == "--rooms") {
      // Filled just to check the address; Options keeps the text as typed.
      EnetMultiplayer::Settings rooms;
      if (!value(o.rooms) || !ParseRoomsAddress(o.rooms, &rooms)) return fail("--rooms needs HOST:PORT");
    } else if (a == "--size") {
      int64_t w = 0, h = 0;
      size_t x = std::string::npos;
      // The first x splits the text: "480x800" gives 480 and 800, while "480x800x2" fails because
      // "800x2" is not a number. The order of the tests matters, as x must be found before substr
      // uses it. Sides run from 16 to 8192, so the casts to int lose nothing.
      if (!value(v) || (x = v.find('x')) == std::string::npos || !ParseInt(v.substr(0, x), w, 16) ||
          !ParseInt(v.substr(x + 1), h, 16) || w > 8192 || h > 8192)
        return fail("--size needs WIDTHxHEIGHT, for example 480x800");
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
    } else {
      return fail("unknown option '" + a + "' (see --help)");
    }
  }
  // atFrame is still -1 when --at-frame was not given, and ParseInt lets through 1 or more, so the
  // sign tells the two apart.
  if (!o.screenshotFile.empty() && o.atFrame < 0) o.atFrame = 1;
  if (o.atFrame > 0 && o.screenshotFile.empty()) return fail("--at-frame goes with --screenshot");
  if (o.race && !o.autoplay) return fail("--race goes with --autoplay");
  return o;
}

}  // namespace velgrim
