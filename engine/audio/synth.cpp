/*
 * Turns JSON recipes into mono clips and loads a folder of them, reusing results from a disk
 * cache. Build is the path for one recipe: RenderMusic and RenderLayers check their part, read
 * tones with ReadTone and add notes through RenderTone into one growing buffer; echo, filters,
 * loop folding, DC removal and scaling to the peak follow in that order. A recipe error is thrown
 * from wherever it is found and becomes text in SynthesizeClip. LoadSoundBank hashes each recipe
 * text, takes matching cached clips, synthesises the rest on several threads and writes them back
 * once the threads are done.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace vg {

namespace {

using nlohmann::json;

// Bounds that keep a tampered recipe from eating the machine.
constexpr double kMaxSeconds = 120;
// Some error messages below spell these limits out as numbers and have to change along with them.
constexpr size_t kMaxLayers = 64;
constexpr int kMaxRepeat = 64;
constexpr size_t kMaxTracks = 16;
constexpr size_t kMaxTokens = 4096;
constexpr int kControlBlock = 32;  // sweeps and filters update every this many samples
constexpr double kTwoPi = 6.283185307179586;

// Carries a message up to SynthesizeClip, which hands it to its caller as text; Fail throws it
// with the path of the offending field in front, as in "layers[2].freq[1]: must be between 1 and
// 20000".
struct RecipeError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw RecipeError{where + ": " + what};
}

// ---- reading fields ----------------------------------------------------------------

double Number(const json& obj, const char* key, const std::string& where, double def, double lo, double hi) {
  // A missing field takes def unchecked. A value outside lo..hi is refused, not clamped, so
  // mistakes in a recipe surface instead of changing the sound.
  auto it = obj.find(key);
  if (it == obj.end()) return def;
  if (!it->is_number()) Fail(where + "." + key, "must be a number");
  double v = it->get<double>();
  if (!std::isfinite(v) || v < lo || v > hi) {
    std::ostringstream os;
    os << "must be between " << lo << " and " << hi;
    Fail(where + "." + key, os.str());
  }
  return v;
}

double RequiredNumber(const json& obj, const char* key, const std::string& where, double lo, double hi) {
  if (!obj.contains(key)) Fail(where + "." + key, "is required");
  return Number(obj, key, where, 0, lo, hi);
}

bool Bool(const json& obj, const char* key, const std::string& where, bool def) {
  auto it = obj.find(key);
  if (it == obj.end()) return def;
  if (!it->is_boolean()) Fail(where + "." + key, "must be true or false");
  return it->get<bool>();
}

const json* Object(const json& obj, const char* key, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return nullptr;
  if (!it->is_object()) Fail(where + "." + key, "must be an object");
  return &*it;
}

// A number, or a list of breakpoints (at least one).
std::vector<float> Curve(const json& obj, const char* key, const std::string& where, double lo, double hi) {
  // An empty result means the field is absent, since an empty list is refused below. Callers read
  // it as "keep the default" or "no such filter".
  std::vector<float> out;
  auto it = obj.find(key);
  if (it == obj.end()) return out;
  auto check = [&](const json& v, const std::string& at) {
    if (!v.is_number()) Fail(at, "must be a number or a list of numbers");
    double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) {
      std::ostringstream os;
      os << "must be between " << lo << " and " << hi;
      Fail(at, os.str());
    }
    out.push_back(static_cast<float>(d));
  };
  if (it->is_array()) {
    if (it->empty() || it->size() > 64) Fail(where + "." + key, "needs 1 to 64 breakpoints");
    for (size_t i = 0; i < it->size(); ++i) check((*it)[i], where + "." + key + "[" + std::to_string(i) + "]");
  } else {
    check(*it, where + "." + key);
  }
  return out;
}

// Refuses fields nobody reads, so a misspelt "atack" fails loudly instead of leaving the default
// in force.
void CheckKeys(const json& obj, const std::string& where, std::initializer_list<const char*> known) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool ok = false;
    for (const char* k : known) ok = ok || it.key() == k;
    if (!ok) Fail(where + "." + EscapeForLog(it.key()), "unknown field");
  }
}

// ---- the tone model ------------------------------------------------------------------

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// One voice setting, shared by layers and tracks. Times are in seconds, arpNotes and vibDepth in
// semitones, and dropAmount is a frequency factor. Empty filter lists and a zero vibDepth switch
// their feature off, while freq keeps at least one point because CurveAt reads c[0].
struct Tone {
  Wave wave = Wave::Sine;
  float volume = 1;
  float duty = 0.5f;
  std::vector<float> freq{440.0f};
  bool expCurve = true;
  float attack = 0.005f, decay = 0, sustain = 1, release = 0.02f;
  float vibRate = 0, vibDepth = 0;
  std::vector<float> arpNotes;
  float arpStep = 0.1f;
  bool arpLoop = false;
  std::vector<float> lowpass, highpass, bandpass;
  float q = 2;
  float dropAmount = 1, dropTime = 0;
  uint32_t seed = 1;
};

// Lists what ReadTone understands for the two callers that check keys. A field added there must be
// added here as well, or every recipe using it is refused.
const char* const kToneKeys[] = {"wave", "volume", "duty", "freq", "curve", "env", "vibrato", "arp",
                                 "lowpass", "highpass", "bandpass", "q", "seed"};

Tone ReadTone(const json& obj, const std::string& where, uint32_t defaultSeed) {
  Tone t;
  auto w = obj.find("wave");
  if (w == obj.end()) Fail(where + ".wave", "is required");
  if (!w->is_string()) Fail(where + ".wave", "must be a text");
  std::string name = w->get<std::string>();
  if (name == "sine") t.wave = Wave::Sine;
  else if (name == "square") t.wave = Wave::Square;
  else if (name == "saw") t.wave = Wave::Saw;
  else if (name == "triangle") t.wave = Wave::Triangle;
  else if (name == "noise") t.wave = Wave::Noise;
  else Fail(where + ".wave", "unknown wave '" + EscapeForLog(name) + "' (sine, square, saw, triangle, noise)");

  t.volume = static_cast<float>(Number(obj, "volume", where, 1, 0, 4));
  t.duty = static_cast<float>(Number(obj, "duty", where, 0.5, 0.02, 0.98));
  auto f = Curve(obj, "freq", where, 1, 20000);
  if (!f.empty()) t.freq = std::move(f);
  if (auto c = obj.find("curve"); c != obj.end()) {
    if (*c == "exp") t.expCurve = true;
    else if (*c == "linear") t.expCurve = false;
    else Fail(where + ".curve", "must be \"exp\" or \"linear\"");
  }
  if (const json* env = Object(obj, "env", where)) {
    std::string at = where + ".env";
    CheckKeys(*env, at, {"attack", "decay", "sustain", "release"});
    t.attack = static_cast<float>(Number(*env, "attack", at, 0.005, 0, 30));
    t.decay = static_cast<float>(Number(*env, "decay", at, 0, 0, 30));
    t.sustain = static_cast<float>(Number(*env, "sustain", at, 1, 0, 1));
    t.release = static_cast<float>(Number(*env, "release", at, 0.02, 0, 30));
  }
  if (const json* vib = Object(obj, "vibrato", where)) {
    std::string at = where + ".vibrato";
    CheckKeys(*vib, at, {"rate", "depth"});
    t.vibRate = static_cast<float>(Number(*vib, "rate", at, 5, 0, 200));
    t.vibDepth = static_cast<float>(Number(*vib, "depth", at, 0.3, 0, 24));
  }
  if (const json* arp = Object(obj, "arp", where)) {
    std::string at = where + ".arp";
    CheckKeys(*arp, at, {"notes", "step", "loop"});
    t.arpNotes = Curve(*arp, "notes", at, -48, 48);
    if (t.arpNotes.empty()) Fail(at + ".notes", "is required");
    t.arpStep = static_cast<float>(RequiredNumber(*arp, "step", at, 0.005, 10));
    t.arpLoop = Bool(*arp, "loop", at, false);
  }
  t.lowpass = Curve(obj, "lowpass", where, 10, 24000);
  t.highpass = Curve(obj, "highpass", where, 10, 24000);
  t.bandpass = Curve(obj, "bandpass", where, 10, 24000);
  t.q = static_cast<float>(Number(obj, "q", where, 2, 0.5, 30));
  t.seed = static_cast<uint32_t>(Number(obj, "seed", where, defaultSeed, 0, 4294967295.0));
  return t;
}

// Value of a breakpoint curve at fraction u (0..1) of the tone.
float CurveAt(const std::vector<float>& c, double u, bool expCurve) {
  if (c.size() == 1) return c[0];
  // For points 100, 200, 400 and u = 0.75, x is 1.5: halfway along the second segment. The
  // exponential curve gives 283 there, the linear one 300.
  double x = std::clamp(u, 0.0, 1.0) * static_cast<double>(c.size() - 1);
  // At u = 1 the plain index would be the last point, leaving no c[i + 1]; capping it gives frac
  // 1, which lands on that point.
  size_t i = std::min(static_cast<size_t>(x), c.size() - 2);
  double frac = x - static_cast<double>(i);
  double a = c[i], b = c[i + 1];
  if (expCurve && a > 0 && b > 0) return static_cast<float>(a * std::pow(b / a, frac));
  return static_cast<float>(a + (b - a) * frac);
}

float OnePoleCoef(float cutoff, int rate) {
  // For 1000 Hz at a rate of 44100, w is 0.1425 and the coefficient 0.1247. It stays below 1, so
  // the filter state moves towards the input without overshooting.
  float w = static_cast<float>(kTwoPi) * std::min(cutoff, 0.45f * static_cast<float>(rate)) / static_cast<float>(rate);
  return w / (1 + w);
}

// Correction that rounds off a waveform's jump at phase 0 (band-limits square and saw).
inline float PolyBlep(float t, float dt) {
  // t is the phase since the jump and dt the phase step per sample, so only the samples within one
  // step of the jump are changed. A saw right after its wrap is -1; the correction there is -1
  // too, and subtracting it gives 0, the middle of the jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// Level of the envelope t seconds in, for a note held `gate` seconds.
float Envelope(const Tone& tn, double t, double gate) {
  // Level while the note is held, whatever the gate. A zero attack or decay makes its comparison
  // false, so nothing is divided by zero.
  auto held = [&](double x) -> double {
    if (x < tn.attack) return tn.attack > 0 ? x / tn.attack : 1;
    x -= tn.attack;
    if (x < tn.decay) return 1 - (1 - tn.sustain) * (x / tn.decay);
    return tn.sustain;
  };
  if (t < gate) return static_cast<float>(held(t));
  if (tn.release <= 0) return 0;
  double r = 1 - (t - gate) / tn.release;
  // The release fades from the level reached at the gate, not from sustain, so short notes don't
  // jump. With attack 0.1 and gate 0.05 it starts at 0.5.
  return r <= 0 ? 0.0f : static_cast<float>(held(gate) * r);
}

// Adds one tone into out, starting at sample `start`, lasting `length` seconds with the
// envelope's gate closing at `gate`.
void RenderTone(const Tone& tn, double startSec, double gate, double length, float freqScale, float gain,
                std::vector<float>& out, int rate) {
  const int64_t start = static_cast<int64_t>(std::llround(startSec * rate));
  const int64_t count = static_cast<int64_t>(std::ceil(length * rate));
  if (count <= 0) return;
  // The buffer only ever grows, with zeros, because other tones may already have been added to it.
  if (static_cast<int64_t>(out.size()) < start + count) out.resize(static_cast<size_t>(start + count), 0.0f);
  // Taken after the resize, which may move the samples.
  float* dst = out.data() + start;

  uint32_t noise = tn.seed * 2654435761u + 0x9e3779b9u;
  // The shifts and xors below map 0 to 0, which would leave the noise stuck. A given seed yields
  // the same noise each time.
  if (noise == 0) noise = 1;
  double phase = 0;
  float lpState = 0, hpState = 0;
  float lpA = 1, hpA = 0, inc = 0;
  float bpF = 0, bpLow = 0, bpBand = 0;  // state-variable filter
  const float bpDamp = 1.0f / tn.q;
  const float invRate = 1.0f / static_cast<float>(rate);
  const float amp = gain * tn.volume;
  const float nyquistGuard = 0.45f * static_cast<float>(rate);

  for (int64_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * invRate;
    // Runs for sample 0 as well, so the starting values of inc, lpA, hpA and bpF are replaced
    // before they are used.
    if (i % kControlBlock == 0) {
      const double u = t / length;
      float f = CurveAt(tn.freq, u, tn.expCurve) * freqScale;
      if (!tn.arpNotes.empty()) {
        // With a step of 0.1 s, t = 0.25 selects index 2. Past the end a looping arpeggio wraps
        // around, otherwise the last note is held.
        size_t k = static_cast<size_t>(t / tn.arpStep);
        k = tn.arpLoop ? k % tn.arpNotes.size() : std::min(k, tn.arpNotes.size() - 1);
        f *= std::exp2(tn.arpNotes[k] / 12.0f);
      }
      if (tn.vibDepth > 0) f *= std::exp2(tn.vibDepth / 12.0f * static_cast<float>(std::sin(kTwoPi * tn.vibRate * t)));
      // The pitch starts at dropAmount times its value and slides down to it by dropTime. With
      // amount 4 the factor is 2 at half time and 1 from dropTime on.
      if (tn.dropAmount > 1 && tn.dropTime > 0)
        f *= static_cast<float>(std::pow(tn.dropAmount, std::max(0.0, 1.0 - t / tn.dropTime)));
      // Keeping inc at 0.45 or less also keeps the two correction zones of PolyBlep, below dt and
      // above 1 - dt, apart.
      inc = std::min(f, nyquistGuard) * invRate;
      if (!tn.lowpass.empty()) lpA = OnePoleCoef(CurveAt(tn.lowpass, u, true), rate);
      if (!tn.highpass.empty()) hpA = OnePoleCoef(CurveAt(tn.highpass, u, true), rate);
      if (!tn.bandpass.empty()) {
        // The filter stays stable below about a sixth of the rate.
        float fc = std::min(CurveAt(tn.bandpass, u, true), static_cast<float>(rate) / 6.0f);
        bpF = 2.0f * static_cast<float>(std::sin(kTwoPi * 0.5 * fc / rate));
      }
    }
    const float p = static_cast<float>(phase);
    float v;
    switch (tn.wave) {
      case Wave::Sine: v = static_cast<float>(std::sin(kTwoPi * phase)); break;
      case Wave::Square: {
        v = p < tn.duty ? 1.0f : -1.0f;
        v += PolyBlep(p, inc);
        // q is the phase since the falling edge at duty. That jump goes down while the one at
        // phase 0 goes up, hence the opposite sign.
        float q = p - tn.duty;
        if (q < 0) q += 1;
        v -= PolyBlep(q, inc);
        break;
      }
      case Wave::Saw: v = 2 * p - 1 - PolyBlep(p, inc); break;
      case Wave::Triangle: v = 1 - 4 * std::fabs(p - 0.5f); break;
      case Wave::Noise:
      default:
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        v = static_cast<float>(noise) * (2.0f / 4294967295.0f) - 1.0f;
        break;
    }
    phase += inc;
    if (phase >= 1) phase -= std::floor(phase);
    if (!tn.lowpass.empty()) {
      lpState += lpA * (v - lpState);
      v = lpState;
    }
    if (!tn.highpass.empty()) {
      hpState += hpA * (v - hpState);
      v -= hpState;
    }
    if (!tn.bandpass.empty()) {
      // Each line uses the value just computed above it, so the order is part of the filter. A
      // higher q means less damping and a narrower, more ringing band.
      bpLow += bpF * bpBand;
      float high = v - bpLow - bpDamp * bpBand;
      bpBand += bpF * high;
      v = bpBand;
    }
    dst[i] += v * amp * Envelope(tn, t, gate);
  }
}

// ---- layers ------------------------------------------------------------------------

void RenderLayers(const json& layers, std::vector<float>& out, int rate) {
  if (!layers.is_array()) Fail("layers", "must be a list");
  if (layers.size() > kMaxLayers) Fail("layers", "at most 64 layers");
  for (size_t li = 0; li < layers.size(); ++li) {
    const std::string where = "layers[" + std::to_string(li) + "]";
    const json& L = layers[li];
    if (!L.is_object()) Fail(where, "must be an object");
    for (auto it = L.begin(); it != L.end(); ++it) {
      bool ok = it.key() == "start" || it.key() == "duration" || it.key() == "repeat";
      for (const char* k : kToneKeys) ok = ok || it.key() == k;
      if (!ok) Fail(where + "." + EscapeForLog(it.key()), "unknown field");
    }
    // Default seeds 1, 2, 3 and so on follow the layer's place, so two noise layers without a seed
    // do not play identical noise.
    Tone tn = ReadTone(L, where, static_cast<uint32_t>(li + 1));
    const double start = Number(L, "start", where, 0, 0, kMaxSeconds);
    const double duration = RequiredNumber(L, "duration", where, 0.001, kMaxSeconds);
    // The duration includes the release: 0.5 s with a release of 0.02 holds the note for 0.48 s.
    // In tracks the release comes on top of the gate instead.
    const double gate = std::max(0.0, duration - tn.release);
    int count = 1;
    double interval = 0, pitchStep = 1, volumeStep = 1, jitter = 0;
    if (const json* rep = Object(L, "repeat", where)) {
      std::string at = where + ".repeat";
      CheckKeys(*rep, at, {"count", "interval", "pitch", "volume", "jitter"});
      count = static_cast<int>(RequiredNumber(*rep, "count", at, 1, kMaxRepeat));
      interval = RequiredNumber(*rep, "interval", at, 0, 10);
      pitchStep = Number(*rep, "pitch", at, 1, 0.05, 20);
      volumeStep = Number(*rep, "volume", at, 1, 0, 4);
      jitter = Number(*rep, "jitter", at, 0, 0, 0.9);
    }
    // Checked before the layer is rendered, from the end of its last repeat: start 1, four repeats
    // 0.5 apart and duration 2 end at 4.5 s.
    if (start + (count - 1) * interval + duration > kMaxSeconds) Fail(where, "ends after 120 s");
    uint32_t rnd = tn.seed * 747796405u + 2891336453u;
    double pitch = 1, vol = 1;
    for (int r = 0; r < count; ++r) {
      double scale = pitch;
      if (jitter > 0) {
        rnd = rnd * 1664525u + 1013904223u;
        // The upper 24 bits of rnd become a number from -1 to 1, so jitter 0.1 scales by 0.9 to
        // 1.1. It goes into scale alone and does not build up, unlike pitch, which grows 1, 1.5,
        // 2.25 for a step of 1.5.
        scale *= 1 + jitter * ((rnd >> 8) * (2.0 / 16777215.0) - 1);
      }
      RenderTone(tn, start + r * interval, gate, duration, static_cast<float>(scale), static_cast<float>(vol), out,
                 rate);
      pitch *= pitchStep;
      vol *= volumeStep;
    }
  }
}

// ---- music -------------------------------------------------------------------------

// MIDI note number of "C4", "F#3", "Bb5"; -1 when the text is no note.
int NoteNumber(std::string_view s) {
  if (s.size() < 2 || s.size() > 4) return -1;
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char c = s[0];
  if (c < 'A' || c > 'G') return -1;
  int n = base[c - 'A'];
  size_t i = 1;
  if (s[i] == '#') { ++n; ++i; }
  else if (s[i] == 'b') { --n; ++i; }
  if (i >= s.size()) return -1;
  int octave = 0;
  bool neg = false;
  if (s[i] == '-') { neg = true; ++i; }
  if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return -1;
  octave = s[i] - '0';
  if (neg) octave = -octave;
  // C4 gives 5 * 12 + 0 = 60 and Bb5 gives 6 * 12 + 10 = 82. Notes below C-1 come out negative,
  // which ParsePattern treats as no note.
  return (octave + 1) * 12 + n;
}

struct Step {
  enum Kind { Rest, Hold, Notes } kind = Rest;
  std::vector<float> freqs;  // Notes
};

std::vector<Step> ParsePattern(const json& pat, const std::string& where, float hitFreq, float transpose) {
  std::string text;
  if (pat.is_string()) {
    text = pat.get<std::string>();
  } else if (pat.is_array()) {
    for (size_t i = 0; i < pat.size(); ++i) {
      if (!pat[i].is_string()) Fail(where + "[" + std::to_string(i) + "]", "must be a text");
      text += pat[i].get<std::string>();
      text += ' ';
    }
  } else {
    Fail(where, "must be a text or a list of texts");
  }
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) {
    if (steps.size() >= kMaxTokens) Fail(where, "more than 4096 steps");
    Step st;
    if (tok == ".") {
      st.kind = Step::Rest;
    } else if (tok == "-") {
      st.kind = Step::Hold;
    } else {
      st.kind = Step::Notes;
      size_t from = 0;
      // Splits chords such as "C4+E4+G4". The bound includes tok.size(), so a plus at the end
      // yields an empty piece, which NoteNumber refuses.
      while (from <= tok.size()) {
        size_t plus = tok.find('+', from);
        std::string one = tok.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        float f;
        if (one == "x") {
          f = hitFreq * std::exp2(transpose / 12.0f);
        } else {
          int n = NoteNumber(one);
          if (n < 0)
            Fail(where, "step " + std::to_string(steps.size() + 1) + ": '" + EscapeForLog(tok) + "' is no note");
          // Note 69 is A4 at 440 Hz and twelve notes double it: C4, number 60, comes to 261.6 Hz.
          f = 440.0f * std::exp2((static_cast<float>(n) + transpose - 69.0f) / 12.0f);
        }
        st.freqs.push_back(f);
        if (plus == std::string::npos) break;
        from = plus + 1;
      }
    }
    steps.push_back(std::move(st));
  }
  if (steps.empty()) Fail(where, "is empty");
  return steps;
}

// Renders the sequencer; returns the loop length in seconds.
double RenderMusic(const json& music, std::vector<float>& out, int rate) {
  const std::string where = "music";
  if (!music.is_object()) Fail(where, "must be an object");
  CheckKeys(music, where, {"bpm", "bars", "beatsPerBar", "stepsPerBeat", "tracks"});
  const double bpm = RequiredNumber(music, "bpm", where, 30, 400);
  const int bars = static_cast<int>(RequiredNumber(music, "bars", where, 1, 64));
  const int beatsPerBar = static_cast<int>(Number(music, "beatsPerBar", where, 4, 1, 16));
  const int stepsPerBeat = static_cast<int>(Number(music, "stepsPerBeat", where, 4, 1, 8));
  // At 120 bpm with 4 steps per beat a step lasts 0.125 s; two bars of 4 beats are then 32 steps
  // and 4 s.
  const double stepSec = 60.0 / bpm / stepsPerBeat;
  const int totalSteps = bars * beatsPerBar * stepsPerBeat;
  const double length = totalSteps * stepSec;
  if (length > kMaxSeconds) Fail(where, "longer than 120 s");

  auto tracks = music.find("tracks");
  if (tracks == music.end()) Fail(where + ".tracks", "is required");
  if (!tracks->is_array() || tracks->empty() || tracks->size() > kMaxTracks)
    Fail(where + ".tracks", "must be a list of 1 to 16 tracks");
  for (size_t ti = 0; ti < tracks->size(); ++ti) {
    const std::string at = where + ".tracks[" + std::to_string(ti) + "]";
    const json& T = (*tracks)[ti];
    if (!T.is_object()) Fail(at, "must be an object");
    for (auto it = T.begin(); it != T.end(); ++it) {
      bool ok = it.key() == "pattern" || it.key() == "transpose" || it.key() == "gate" || it.key() == "pitchDrop" ||
                it.key() == "name";
      for (const char* k : kToneKeys) ok = ok || it.key() == k;
      if (!ok) Fail(at + "." + EscapeForLog(it.key()), "unknown field");
    }
    // Starts above the highest default seed of a layer, 64, so tracks and layers get different
    // noise.
    Tone tn = ReadTone(T, at, static_cast<uint32_t>(101 + ti));
    const float transpose = static_cast<float>(Number(T, "transpose", at, 0, -48, 48));
    const double gateFrac = Number(T, "gate", at, 0.9, 0.01, 1);
    if (const json* drop = Object(T, "pitchDrop", at)) {
      std::string d = at + ".pitchDrop";
      CheckKeys(*drop, d, {"amount", "time"});
      tn.dropAmount = static_cast<float>(RequiredNumber(*drop, "amount", d, 1, 64));
      tn.dropTime = static_cast<float>(RequiredNumber(*drop, "time", d, 0.001, 10));
    }
    auto pat = T.find("pattern");
    if (pat == T.end()) Fail(at + ".pattern", "is required");
    std::vector<Step> steps = ParsePattern(*pat, at + ".pattern", tn.freq[0], transpose);
    const size_t n = steps.size();
    // Notes take their pitch from the pattern; sweeps in freq don't apply to tracks.
    for (int s = 0; s < totalSteps; ++s) {
      const Step& st = steps[static_cast<size_t>(s) % n];
      if (st.kind != Step::Notes) continue;
      // Counts the holds after the note. They may lie in the pattern's next round, but not past
      // the end of the music; a hold with no note before it stays silent.
      int len = 1;
      while (s + len < totalSteps && steps[static_cast<size_t>(s + len) % n].kind == Step::Hold) ++len;
      // A note over 2 steps of 0.125 s with gate 0.9 is held 0.225 s. The release follows after
      // that and may ring past the end, which Build folds or cuts.
      const double gate = len * stepSec * gateFrac;
      for (float f : st.freqs) {
        Tone note = tn;
        note.freq = {f};
        RenderTone(note, s * stepSec, gate, gate + tn.release, 1.0f, 1.0f, out, rate);
      }
    }
  }
  return length;
}

// ---- whole recipe ------------------------------------------------------------------

void OnePoleFilter(std::vector<float>& buf, float cutoff, int rate, bool highpass) {
  float a = OnePoleCoef(cutoff, rate), s = 0;
  for (float& v : buf) {
    s += a * (v - s);
    v = highpass ? v - s : s;
  }
}

AudioClipPtr Build(const json& recipe, std::string name, int rate) {
  if (!recipe.is_object()) Fail("recipe", "must be an object");
  CheckKeys(recipe, "recipe", {"peak", "loop", "duration", "lowpass", "highpass", "echo", "layers", "music", "comment"});
  const double peak = Number(recipe, "peak", "recipe", 0.8, 0.01, 1);
  const bool loop = Bool(recipe, "loop", "recipe", false);
  const double duration = Number(recipe, "duration", "recipe", 0, 0, kMaxSeconds);
  if (!recipe.contains("layers") && !recipe.contains("music")) Fail("recipe", "needs layers or music");

  std::vector<float> buf;
  double length = 0;
  if (auto it = recipe.find("music"); it != recipe.end()) length = RenderMusic(*it, buf, rate);
  if (auto it = recipe.find("layers"); it != recipe.end()) RenderLayers(*it, buf, rate);
  if (duration > 0) length = duration;
  if (loop && length <= 0) Fail("recipe.duration", "a loop without music needs a duration");

  if (const json* echo = Object(recipe, "echo", "recipe")) {
    CheckKeys(*echo, "recipe.echo", {"delay", "feedback", "mix"});
    const double delay = RequiredNumber(*echo, "delay", "recipe.echo", 0.005, 2);
    const double feedback = Number(*echo, "feedback", "recipe.echo", 0.3, 0, 0.95);
    const double mix = Number(*echo, "mix", "recipe.echo", 0.3, 0, 1);
    const size_t d = static_cast<size_t>(std::llround(delay * rate));
    // Long enough for the repeats to fall below -60 dB.
    double repeats = feedback > 0 ? std::ceil(std::log(0.001) / std::log(feedback)) : 1;
    // With feedback 0.3 six repeats suffice, so a delay of 0.25 s adds 1.5 s plus one delay. The 4
    // s cap takes over when strong feedback would need longer.
    size_t tail = static_cast<size_t>(std::min(repeats * delay, 4.0) * rate) + d;
    std::vector<float> wet(buf.size() + tail, 0.0f);
    buf.resize(buf.size() + tail, 0.0f);
    // wet feeds on the dry sound and on itself one delay earlier. The mix is added in a second
    // loop because this one still needs buf without echo.
    for (size_t i = d; i < buf.size(); ++i) wet[i] = buf[i - d] + static_cast<float>(feedback) * wet[i - d];
    for (size_t i = 0; i < buf.size(); ++i) buf[i] += static_cast<float>(mix) * wet[i];
  }
  for (auto [key, hp] : {std::pair{"lowpass", false}, std::pair{"highpass", true}}) {
    if (recipe.contains(key)) {
      double cutoff = Number(recipe, key, "recipe", 1000, 10, 24000);
      OnePoleFilter(buf, static_cast<float>(cutoff), rate, hp);
    }
  }

  size_t frames = buf.size();
  // A known length decides, even when the buffer is shorter or longer; otherwise the clip lasts as
  // long as its sound.
  if (length > 0) frames = static_cast<size_t>(std::llround(length * rate));
  if (loop) {
    // What rings past the end belongs at the start of the next lap.
    for (size_t i = frames; i < buf.size(); ++i) buf[i % frames] += buf[i];
  } else {
    // Trim the inaudible tail of the decay.
    while (frames > 1 && frames <= buf.size() && std::fabs(buf[frames - 1]) < 1e-5f) --frames;
  }
  buf.resize(frames, 0.0f);

  // Remove DC (asymmetric square waves), then scale to the wanted peak.
  float x1 = 0, y1 = 0;
  for (float& v : buf) {
    // Passes changes on while a constant level dies away: an input stuck at 0.5 gives 0.5, then
    // 0.4995, and so on towards 0.
    float y = v - x1 + 0.999f * y1;
    x1 = v;
    y1 = y;
    v = y;
  }
  float maxAbs = 0;
  for (float v : buf) {
    // Tested before the maximum, since std::max would skip a NaN here and let it through to the
    // clip.
    if (!std::isfinite(v)) Fail("recipe", "the synthesis produced an invalid value");
    maxAbs = std::max(maxAbs, std::fabs(v));
  }
  // Near silence would otherwise divide by almost 0 and blow rounding errors up to full peak.
  if (maxAbs < 1e-6f) Fail("recipe", "makes no sound");
  // A loudest sample of 2.5 and a peak of 0.8 give 0.32, so layers may add up past 1 beforehand.
  const float k = static_cast<float>(peak) / maxAbs;
  for (float& v : buf) v *= k;

  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = rate;
  clip->channels = 1;
  clip->samples = std::move(buf);
  clip->loopHint = loop;
  return clip;
}

}  // namespace

// Returns null with a message in error, or a clip with error empty. It keeps no state between
// calls, which lets LoadSoundBank run it on several threads, each call with its own error string.
AudioClipPtr SynthesizeClip(std::string_view recipeJson, std::string name, std::string& error, int sampleRate) {
  error.clear();
  if (sampleRate < 8000 || sampleRate > 192000) {
    error = "sample rate " + std::to_string(sampleRate) + " is out of range";
    return nullptr;
  }
  json recipe;
  try {
    recipe = json::parse(recipeJson);
  } catch (const json::exception& e) {
    // Also a number too large for a double ("1e999"), which the parser reports as out of range.
    error = "not valid JSON: " + EscapeForLog(e.what(), 200);
    return nullptr;
  }
  try {
    return Build(recipe, std::move(name), sampleRate);
  } catch (const RecipeError& e) {
    error = e.message;
  } catch (const json::exception& e) {
    error = std::string("bad recipe: ") + e.what();
  } catch (const std::bad_alloc&) {
    error = "recipe too large";
  }
  return nullptr;
}

AudioClipPtr SoundBank::Get(std::string_view name) const {
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second;
}

namespace {

// ---- The clip cache ---------------------------------------------------------------------

// This build of the synthesiser: a rebuilt synth.cpp may make other samples from the same
// recipe, so its clips are not taken for this one's.
constexpr const char* kSynthBuild = __DATE__ " " __TIME__;
constexpr char kCacheMagic[8] = {'V', 'G', 'P', 'C', 'M', 0, 0, 1};

// Written and read as raw memory. The unused field rounds the 32-bit ones up to 16 bytes, so no
// padding with undefined content gets in; the assertion below guards the size.
struct CacheHeader {
  char magic[8];
  uint64_t key;
  uint32_t sampleRate, channels, loopHint, unused;
  uint64_t sampleCount;
  uint64_t checksum;
};
static_assert(sizeof(CacheHeader) == 48);

uint64_t Fnv1a(const void* data, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Of the samples' bytes, eight at a time: fast enough to check every read.
uint64_t Checksum(const std::vector<float>& samples) {
  const size_t bytes = samples.size() * sizeof(float);
  const auto* p = reinterpret_cast<const unsigned char*>(samples.data());
  uint64_t h = 0x9e3779b97f4a7c15ull ^ bytes;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  return Fnv1a(p + i, bytes - i, h);
}

// Build, rate and recipe text all enter, so a change to one leads to another file name, and an
// outdated file is simply not asked for.
uint64_t CacheKey(const std::string& recipe, int sampleRate) {
  uint64_t h = Fnv1a(kSynthBuild, std::strlen(kSynthBuild));
  h = Fnv1a(&sampleRate, sizeof sampleRate, h);
  return Fnv1a(recipe.data(), recipe.size(), h);
}

std::filesystem::path CachePath(const std::string& cacheDir, const std::string& name, uint64_t key) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  return std::filesystem::path(cacheDir) / (name + "-" + hex + ".pcm");
}

AudioClipPtr ReadCachedClip(const std::filesystem::path& path, const std::string& name, uint64_t key, int rate) {
  std::ifstream in(path, std::ios::binary);
  CacheHeader h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return nullptr;
  // Any mismatch counts as a miss and the clip is synthesised anew. The sample count is bounded
  // here, before it sizes an allocation below.
  if (std::memcmp(h.magic, kCacheMagic, sizeof kCacheMagic) != 0 || h.key != key ||
      h.sampleRate != static_cast<uint32_t>(rate) || h.channels != 1 || h.loopHint > 1 ||
      h.sampleCount > static_cast<uint64_t>(kMaxSeconds * rate) + 1)
    return nullptr;
  std::error_code ec;
  // The size must match to the byte, which rules out truncated files before memory is taken for
  // them.
  if (std::filesystem::file_size(path, ec) != sizeof h + h.sampleCount * sizeof(float) || ec) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  clip->samples.resize(static_cast<size_t>(h.sampleCount));
  if (!in.read(reinterpret_cast<char*>(clip->samples.data()), static_cast<std::streamsize>(h.sampleCount * sizeof(float))))
    return nullptr;
  if (Checksum(clip->samples) != h.checksum) return nullptr;
  clip->name = name;
  clip->sampleRate = rate;
  clip->channels = 1;
  clip->loopHint = h.loopHint != 0;
  return clip;
}

// Written under a temporary name and renamed into place, so a reader (another process
// starting at the same time) sees a whole file or none; older keys of the clip are removed.
void WriteCachedClip(const std::string& cacheDir, const AudioClip& clip, uint64_t key) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(cacheDir, ec);
  // Failures to write are passed over silently throughout: the clip is already in memory, and the
  // next load just makes it again.
  if (ec) return;
  const fs::path path = CachePath(cacheDir, clip.name, key);
  fs::path temp = path;
  // The process id keeps two programs that cache the same clip from writing into one temporary
  // file.
  temp += ".tmp" + std::to_string(::getpid());
  CacheHeader h{};
  std::memcpy(h.magic, kCacheMagic, sizeof kCacheMagic);
  h.key = key;
  h.sampleRate = static_cast<uint32_t>(clip.sampleRate);
  h.channels = 1;
  h.loopHint = clip.loopHint ? 1 : 0;
  h.sampleCount = clip.samples.size();
  h.checksum = Checksum(clip.samples);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(reinterpret_cast<const char*>(clip.samples.data()),
              static_cast<std::streamsize>(clip.samples.size() * sizeof(float)));
    if (!out.flush()) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return;
  }
  const std::string prefix = clip.name + "-";
  for (fs::directory_iterator it(cacheDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // 20 is the 16 hex digits plus ".pcm". The length test spares clips whose name merely begins
    // alike: for "hit" a file name is 24 long, while one of "hit-hard" is 29.
    if (it->path() != path && file.size() == prefix.size() + 20 && file.rfind(prefix, 0) == 0 &&
        it->path().extension() == ".pcm") {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace

// One bad recipe does not stop the others: its problem is listed, the rest go into bank, and the
// result is false. Clips are added to what bank already holds, replacing equal names.
bool LoadSoundBank(const std::string& dir, SoundBank& bank, std::vector<std::string>& problems, int sampleRate,
                   const std::string& cacheDir) {
  namespace fs = std::filesystem;
  problems.clear();
  auto t0 = std::chrono::steady_clock::now();
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  if (ec) {
    problems.push_back("cannot read sound folder '" + dir + "': " + ec.message());
    return false;
  }
  std::sort(files.begin(), files.end());

  struct Entry {
    std::string name, recipe, why;
    uint64_t key = 0;
    bool readable = true, cached = false;
    AudioClipPtr clip;
  };
  // Sized once and not resized later, so threads can hold references into it, each writing only
  // the entries it drew.
  std::vector<Entry> entries(files.size());
  std::vector<size_t> toMake;
  for (size_t i = 0; i < files.size(); ++i) {
    Entry& e = entries[i];
    std::ifstream in(files[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    e.name = files[i].stem().string();
    e.readable = in.good() || in.eof();
    if (!e.readable) continue;
    e.recipe = text.str();
    e.key = CacheKey(e.recipe, sampleRate);
    if (!cacheDir.empty()) e.clip = ReadCachedClip(CachePath(cacheDir, e.name, e.key), e.name, e.key, sampleRate);
    e.cached = e.clip != nullptr;
    if (!e.cached) toMake.push_back(i);
  }
  // Recipes are independent: the ones to make are shared out over the processor's cores.
  std::atomic<size_t> next{0};
  auto work = [&] {
    // fetch_add hands every index to a single worker, and a worker that draws one past the end
    // stops. Nobody is given a fixed share, so one long recipe does not hold up those behind it.
    for (size_t k; (k = next.fetch_add(1)) < toMake.size();) {
      Entry& e = entries[toMake[k]];
      e.clip = SynthesizeClip(e.recipe, e.name, e.why, sampleRate);
    }
  };
  // hardware_concurrency may return 0, hence the 1. With nothing to make no thread starts, and
  // work() below returns at once.
  const size_t workers = std::min<size_t>(toMake.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    if (!e.readable || !e.clip) {
      problems.push_back(files[i].string() + ": " + (e.readable ? e.why : std::string("cannot read")));
      continue;
    }
    if (e.cached) ++bank.fromCache;
    else if (!cacheDir.empty()) WriteCachedClip(cacheDir, *e.clip, e.key);
    // Moving the pointer out has to come after the cache write, which still reads the clip.
    bank.clips[e.name] = std::move(e.clip);
  }
  bank.synthesisSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return problems.empty();
}

std::string DefaultSoundDirectory() { return AssetPath("sounds"); }

std::string DefaultSoundCacheDirectory() {
  // A relative path in either variable is passed over, as it would depend on the working
  // directory.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/velgrim/sounds";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.cache/velgrim/sounds";
  // Empty means no cache: LoadSoundBank then neither reads nor writes one.
  return {};
}

}  // namespace vg
