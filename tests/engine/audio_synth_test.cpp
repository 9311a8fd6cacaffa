/*
 * Turns JSON recipes into clips and measures the samples for pitch, level and timing. The helpers
 * probe a spectrum, count zero crossings or take a peak in a time window, and the tests compare
 * the results with figures worked out from the recipe. Single recipes go through SynthesizeClip,
 * while whole folders go through LoadSoundBank, which fills a bank and a list of problems. The
 * folder and cache tests write their own recipes under the temporary directory and remove them at
 * the end, and one test also plays a clip through the offline mixer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/synth.h"

using namespace vg;

namespace {

// Strongest frequency between lo and hi Hz (step Hz apart): the clip's spectrum probed one
// frequency at a time (Goertzel).
double DominantHz(const std::vector<float>& x, int rate, double lo, double hi, double step) {
  // Starting below zero power lets the first probe win even on silence, so an empty or silent clip
  // gives lo.
  double best = lo, bestPower = -1;
  for (double f = lo; f <= hi; f += step) {
    // The recurrence resonates at f: s1 and s2 hold its last two values, and only this one
    // coefficient depends on the frequency. The whole clip is run through again for each probe, so
    // 200 to 5000 Hz in steps of 5 costs 961 passes.
    const double k = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (float v : x) {
      double s0 = v + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The squared magnitude comes straight from the last two states, so the tone's phase doesn't
    // matter.
    double p = s1 * s1 + s2 * s2 - k * s1 * s2;
    // The strict comparison keeps the lower of two equally strong frequencies.
    if (p > bestPower) {
      bestPower = p;
      best = f;
    }
  }
  return best;
}

// Counts whole crossings without interpolation, so the result can be off by about one cycle per
// window: 10 Hz for a tenth of a second, 2 Hz for half a second. The tolerances in the tests allow
// for that. The window runs from from up to but not including to, must not be empty and must lie
// inside the clip.
double RisingCrossingsHz(const std::vector<float>& x, size_t from, size_t to, int rate) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += (x[i - 1] < 0 && x[i] >= 0) ? 1 : 0;
  return n / (static_cast<double>(to - from) / rate);
}

// The window is in seconds and is cut off at the clip's end. A window wholly past the end gives 0,
// the same as silence.
float PeakIn(const std::vector<float>& x, double from, double to, int rate) {
  float p = 0;
  for (size_t i = static_cast<size_t>(from * rate); i < x.size() && i < static_cast<size_t>(to * rate); ++i)
    p = std::max(p, std::fabs(x[i]));
  return p;
}

// A failed recipe is reported here but still returns null, so callers assert on the clip before
// they use it.
AudioClipPtr Make(const std::string& recipe) {
  std::string error;
  AudioClipPtr clip = SynthesizeClip(recipe, "test", error);
  EXPECT_TRUE(clip) << error;
  return clip;
}

}  // namespace

TEST(AudioSynth, ShippedRecipesMakeEveryClipCleanly) {
  SoundBank bank;
  std::vector<std::string> problems;
  ASSERT_TRUE(LoadSoundBank(DefaultSoundDirectory(), bank, problems)) << problems.front();
  // These are lookup keys and must match the bank's names letter for letter, odd spellings
  // included.
  const char* recordClips[] = {
      "audioBackgrond", "audioRoadBonus", "audioButton",      "audioTapPlay",   "audioOpenBox",    "audioSwipeMove",
      "audioSwipeUp",   "audioSwipeDown", "audioUpSkis",      "audioCollider",  "audioColliderDie", "audioSurprise",
      "audioShowMessage", "audioRocket",  "audioCable",       "audioTrapoline", "audioBrokenGlass", "audioParReborn",
      "audioParColSkis", "audioBonusText", "audioEatBonusBox", "audioPoStart",   "audioPoNear",     "audioPoFar"};
  for (const char* name : recordClips) EXPECT_TRUE(bank.Get(name)) << name << " has no recipe";
  EXPECT_TRUE(bank.Get("EatCoin"));

  // Walks the whole bank and not just the names above, so a recipe added later has to meet these
  // limits too.
  for (const auto& [name, clip] : bank.clips) {
    SCOPED_TRACE(name);
    EXPECT_EQ(clip->name, name);
    EXPECT_EQ(clip->sampleRate, 48000);
    EXPECT_EQ(clip->channels, 1);
    float peak = 0, maxStep = 0;
    bool finite = true;
    for (size_t i = 0; i < clip->samples.size(); ++i) {
      float v = clip->samples[i];
      // Needs its own flag: std::max(peak, NaN) keeps the old peak, so a NaN sample would slip
      // past the level checks.
      finite = finite && std::isfinite(v);
      peak = std::max(peak, std::fabs(v));
      // The largest jump between neighbouring samples, used below as the measure for the loop
      // seam.
      if (i > 0) maxStep = std::max(maxStep, std::fabs(v - clip->samples[i - 1]));
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, 0.3f);   // audible
    EXPECT_LT(peak, 0.99f);  // not clipping
    // The loop hint must be set for these two clips and for no other, since a looping effect would
    // never end by itself.
    const bool music = name == "audioBackgrond" || name == "audioRoadBonus";
    EXPECT_EQ(clip->loopHint, music);
    if (music) {
      EXPECT_GT(clip->length(), 13.0);  // 8 to 16 bars
      EXPECT_LT(clip->length(), 35.0);
      // Seamless loop: going from the last sample to the first is no bigger a jump than
      // any step inside the music.
      EXPECT_LE(std::fabs(clip->samples.front() - clip->samples.back()), maxStep);
    } else {
      EXPECT_GT(clip->length(), 0.02);
      EXPECT_LT(clip->length(), 3.0);
    }
  }
}

TEST(AudioSynth, CoinBlipRingsAtE6AndFollowsThePitchRamp) {
  SoundBank bank;
  std::vector<std::string> problems;
  ASSERT_TRUE(LoadSoundBank(DefaultSoundDirectory(), bank, problems)) << problems.front();
  AudioClipPtr coin = bank.Get("EatCoin");
  ASSERT_TRUE(coin);
  // Probes lie 5 Hz apart from 200, so the nearest one to 1318.5 is 1320, well within the
  // tolerance.
  EXPECT_NEAR(DominantHz(coin->samples, coin->sampleRate, 200, 5000, 5), 1318.5, 5);

  // The slowest coin of the pitch ramp, through the mixer.
  World world;
  AudioOptions o;
  o.backend = AudioBackend::Offline;
  Audio* audio = world.AddSubsystem<Audio>(o);
  auto* s = world.CreateObject("coin")->AddComponent<AudioSource>();
  s->clip = coin;
  s->pitch = 0.75f;
  s->Play();
  std::vector<float> stereo(2 * 48000);
  audio->MixOffline(stereo.data(), 48000);
  std::vector<float> left(48000);
  for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
  // Slowed to 0.75 the tone falls to about 988.9 Hz, and the nearest probe is 990.
  EXPECT_NEAR(DominantHz(left, 48000, 200, 5000, 5), 1318.5 * 0.75, 5);
}

TEST(AudioSynth, OscillatorsSweepsSequencesAndEcho) {
  const int rate = 48000;
  // A plain tone and a sweep.
  AudioClipPtr tone = Make(R"({"layers": [{"wave": "sine", "freq": 440, "duration": 0.5}]})");
  ASSERT_TRUE(tone);
  EXPECT_NEAR(tone->length(), 0.5, 0.01);
  // A crossing more or less in this half second shifts the result by 2 Hz, hence the tolerance of
  // 5.
  EXPECT_NEAR(RisingCrossingsHz(tone->samples, 0, tone->samples.size(), rate), 440, 5);
  EXPECT_NEAR(tone->samples.empty() ? 0 : PeakIn(tone->samples, 0, 1, rate), 0.8f, 1e-4f);  // default peak

  AudioClipPtr sweep = Make(R"({"layers": [{"wave": "triangle", "freq": [200, 800], "duration": 1}]})");
  ASSERT_TRUE(sweep);
  // The sweep rises by equal ratios, 200 * 4^t, and the window's middle is t = 0.05, or about 214
  // Hz. A straight-line sweep would be at 230 there and fail the tolerance of 10.
  EXPECT_NEAR(RisingCrossingsHz(sweep->samples, 0, rate / 10, rate), 200 * std::pow(4.0, 0.05), 10);
  // The same check from the other end: about 746 Hz at t = 0.95, where a straight line would give
  // 770.
  EXPECT_NEAR(RisingCrossingsHz(sweep->samples, rate * 9 / 10, rate, rate), 800 * std::pow(4.0, -0.05), 15);

  // Four hits a bar at 120 bpm: one every half second, and the loop is exactly one bar.
  AudioClipPtr beat = Make(R"({"loop": true, "music": {"bpm": 120, "bars": 1, "tracks": [
      {"wave": "sine", "freq": 1000, "env": {"attack": 0.001, "decay": 0.05, "sustain": 0, "release": 0.01},
       "pattern": "x . . . x . . . x . . . x . . ."}]}})");
  ASSERT_TRUE(beat);
  // Four beats at 120 bpm take 2 s. The count is exact because extra frames, such as a release
  // tail of the last hit, would make each pass of the loop start late.
  EXPECT_EQ(beat->frameCount(), 2 * rate);
  // The sixteen steps last 0.125 s each, so the hits on every fourth step fall at these times.
  // Each must be loud within 30 ms, and its 50 ms decay must leave near silence before the next.
  for (double at : {0.0, 0.5, 1.0, 1.5}) {
    EXPECT_GT(PeakIn(beat->samples, at, at + 0.03, rate), 0.5f) << at;
    EXPECT_LT(PeakIn(beat->samples, at + 0.1, at + 0.45, rate), 0.01f) << at;
  }

  // Echo: a blip, its copy a quarter second later, then one at half the level.
  AudioClipPtr echo = Make(R"({"echo": {"delay": 0.25, "feedback": 0.5, "mix": 1},
      "layers": [{"wave": "sine", "freq": 1000, "duration": 0.05}]})");
  ASSERT_TRUE(echo);
  // The echoes are compared with this peak and not with fixed levels, so scaling the finished clip
  // as a whole doesn't affect the ratios.
  float dry = PeakIn(echo->samples, 0, 0.06, rate);
  // With mix 1 the first copy is as loud as the blip, and feedback 0.5 halves the next one. The
  // layer itself lasts only 0.05 s, so the clip must be extended to hold the copies; a window past
  // its end would read 0.
  EXPECT_NEAR(PeakIn(echo->samples, 0.25, 0.31, rate) / dry, 1.0, 0.05);
  EXPECT_NEAR(PeakIn(echo->samples, 0.5, 0.56, rate) / dry, 0.5, 0.05);
  EXPECT_LT(PeakIn(echo->samples, 0.1, 0.24, rate), 0.01f);
}

TEST(AudioSynth, MalformedRecipesGiveClearErrors) {
  // The error is a piece of the expected message, not the whole. 1e999 is too large for a double
  // and counts as bad JSON. In the repeat case the last of 64 hits starts at 63 * 10 = 630 s and
  // ends at 730, past the limit of 120. Layers and tracks are numbered from 0 in messages, pattern
  // steps from 1, so H9 is step 2.
  struct Case {
    const char* recipe;
    const char* error;
  } cases[] = {
      {"{ not json", "not valid JSON"},
      {R"({"layers": [{"wave": "sine", "duration": 1e999}]})", "not valid JSON"},
      {"[1, 2]", "recipe: must be an object"},
      {"{}", "needs layers or music"},
      {R"({"layers": [{"wave": "sqr", "duration": 1}]})", "layers[0].wave: unknown wave 'sqr'"},
      {R"({"layers": [{"wave": "sine"}]})", "layers[0].duration: is required"},
      {R"({"layers": [{"wave": "sine", "duration": -1}]})", "layers[0].duration: must be between"},
      {R"({"layers": [{"wave": "sine", "duration": 1, "frq": 3}]})", "layers[0].frq: unknown field"},
      // What the recipe names is quoted escaped: the error stays one line.
      {R"({"layers": [{"wave": "sine", "duration": 1, "\nfrq": 3}]})", R"(layers[0].\x0afrq: unknown field)"},
      {R"({"layers": [{"wave": "sine", "duration": 1, "freq": "high"}]})", "layers[0].freq: must be a number"},
      {R"({"layers": [{"wave": "sine", "duration": 1, "volume": 0}]})", "makes no sound"},
      {R"({"layers": [{"wave": "sine", "duration": 100, "repeat": {"count": 64, "interval": 10}}]})",
       "layers[0]: ends after 120 s"},
      {R"({"music": {"bpm": 120, "bars": 1, "tracks": [{"wave": "sine", "pattern": "C4 H9"}]}})",
       "music.tracks[0].pattern: step 2: 'H9' is no note"},
      {R"({"music": {"bpm": 120, "tracks": []}})", "music.bars: is required"},
      {R"({"layers": [{"wave": "sine", "duration": 1}], "echo": {"feedback": 2}})",
       "recipe.echo.delay: is required"},
      {R"({"loop": true, "layers": [{"wave": "sine", "duration": 1}]})", "a loop without music needs a duration"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(SynthesizeClip(c.recipe, "bad", error)) << c.recipe;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.recipe << "\n  gave: " << error;
  }

  // Each bad file in a folder is named on its own line; every good one is still made.
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("velgrim_sounds_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // on disk before the load.
  std::ofstream(dir / "a.json") << R"({"layers": [{"wave": "sine", "duration": "long"}]})";
  std::ofstream(dir / "b.json") << R"({"layers": [{"wave": "noise", "duration": 0.1}]})";
  std::ofstream(dir / "c.json") << R"({"layers": [{"wave": "sine", "duration": 1e999}]})";
  SoundBank bank;
  std::vector<std::string> problems;
  // One bad recipe is enough for a false result, yet the bank still receives the clips that could
  // be made.
  EXPECT_FALSE(LoadSoundBank(dir.string(), bank, problems));
  ASSERT_EQ(problems.size(), 2u);
  // Problems are expected in file name order, a before c, not in whatever order the folder lists
  // them.
  EXPECT_NE(problems[0].find("a.json: layers[0].duration: must be a number"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("c.json: not valid JSON"), std::string::npos) << problems[1];
  EXPECT_TRUE(bank.Get("b"));
  fs::remove_all(dir);
  // The same list is passed again while it holds two entries. Exactly one afterwards means that a
  // load starts the list anew.
  EXPECT_FALSE(LoadSoundBank(dir.string(), bank, problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cannot read sound folder"), std::string::npos) << problems[0];
}

// A second load reads the clips back from the cache exactly as they were made; a changed
// recipe is made anew, and a cache file that is cut short, damaged or from something else is
// never served: the clip is made again and the file replaced.
TEST(AudioSynth, CacheServesTheSameClipsAndNeverAStaleOrDamagedOne) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() /
                        ("velgrim_sound_cache_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  const fs::path recipes = root / "recipes", cache = root / "cache";
  // Clips left in the cache by an interrupted run would be served to the first load and spoil its
  // count of zero.
  fs::remove_all(root);
  fs::create_directories(recipes);
  const std::string a = R"({"layers": [{"wave": "saw", "freq": [220, 440], "duration": 0.3}], "echo": {"delay": 0.05}})";
  std::ofstream(recipes / "a.json") << a;
  std::ofstream(recipes / "b.json") << R"({"layers": [{"wave": "noise", "duration": 0.2, "lowpass": 900}]})";
  // A failed ASSERT leaves only this lambda, not the test; it also requires the lambda to return
  // nothing.
  auto load = [&](SoundBank& bank) {
    std::vector<std::string> problems;
    ASSERT_TRUE(LoadSoundBank(recipes.string(), bank, problems, 48000, cache.string())) << problems.front();
  };
  // Finds a clip's cache files by the prefix of its name and a dash, whatever follows it.
  auto cacheFiles = [&](const std::string& name) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(cache))
      if (e.path().filename().string().rfind(name + "-", 0) == 0) out.push_back(e.path());
    return out;
  };
  // Synthesizes directly, without bank or cache, to give a reference that no stored file can have
  // influenced.
  auto fresh = [](const std::string& recipe, const std::string& name) {
    std::string error;
    return SynthesizeClip(recipe, name, error);
  };

  SoundBank first;
  load(first);
  EXPECT_EQ(first.fromCache, 0);
  ASSERT_EQ(cacheFiles("a").size(), 1u);
  SoundBank second;
  load(second);
  EXPECT_EQ(second.fromCache, 2);
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    // Exact equality, with no tolerance: storing and reading back must not round a single sample.
    EXPECT_EQ(second.Get(name)->samples, first.Get(name)->samples);
    EXPECT_EQ(second.Get(name)->name, name);
    EXPECT_EQ(second.Get(name)->sampleRate, 48000);
  }

  const std::string b2 = R"({"layers": [{"wave": "square", "freq": 330, "duration": 0.25}]})";
  std::ofstream(recipes / "b.json", std::ios::trunc) << b2;
  SoundBank changed;
  load(changed);
  EXPECT_EQ(changed.fromCache, 1) << "only the unchanged recipe";
  // The name stayed the same and only the text changed, so a cache that went by name alone would
  // return the old noise here.
  EXPECT_EQ(changed.Get("b")->samples, fresh(b2, "b")->samples);
  EXPECT_EQ(cacheFiles("b").size(), 1u) << "the old clip's file is gone";

  // One way to spoil a cache file, applied in place under its existing name, so the load finds a
  // file where it expects one.
  struct Damage {
    const char* what;
    std::function<void(const fs::path&)> apply;
  };
  const Damage damages[] = {
      {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"a flipped sample byte",
       [](const fs::path& p) {
         // Opening for both input and output keeps the contents. One byte near the end is
         // overwritten and the size stays the same, so a check of the length alone would not
         // notice.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(fs::file_size(p) - 7));
         f.put('\x5a');
       }},
      {"not a clip", [](const fs::path& p) { std::ofstream(p, std::ios::trunc) << "hello"; }},
      {"empty", [](const fs::path& p) { std::ofstream(p, std::ios::trunc); }},
  };
  // Every round starts from a good file, because the reload in the round before has replaced the
  // damaged one.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const std::vector<fs::path> files = cacheFiles("a");
    ASSERT_EQ(files.size(), 1u);
    d.apply(files[0]);
    SoundBank bank;
    load(bank);
    // The one clip from the cache is the untouched b; a had to be made again.
    EXPECT_EQ(bank.fromCache, 1);
    EXPECT_EQ(bank.Get("a")->samples, first.Get("a")->samples);
    SoundBank after;
    load(after);
    EXPECT_EQ(after.fromCache, 2) << "the damaged file was replaced";
  }
  fs::remove_all(root);
}
