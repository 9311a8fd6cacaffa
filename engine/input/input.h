#pragma once
// Touch and pointer input, keys turned into touches, back and text events, input scripts.
//
// Key mapping (desktop)
//   Mouse, left button    finger 0 (press, drag, release), exactly like a touch.
//   Touch screen          fingers 1, 2, ... in the order they touch.
//   Left/Right/Up/Down    a swipe of the synthetic finger: it presses at the gesture origin
//                         (240, 480 of the 480x800 reference screen), moves 30 reference
//                         pixels a frame for 4 frames and lifts the frame after (a 120 pixel
//                         drag over 6 frames). Held keys don't repeat the swipe.
//   Space                 double tap at the gesture origin: tap, two frames apart, tap.
//   Escape, Android Back  the back event.
//   While a text field has focus, typing goes to it (text, Backspace, Enter) and arrows and
//   Space make no gestures; Escape stays the back event.
//   Gestures queue: one starting while another runs begins the frame after it ends.
//
// Coordinates: screen pixels have their origin at the top-left with y down (as the mouse,
// the 2D draw list and the interface use), so an upward swipe makes y smaller. Reference
// coordinates are the same point on the 480x800 reference screen, each axis scaled on its
// own (x * 480 / width, y * 800 / height).
//
// Frame: SDL events reach Input::HandleSdlEvent between frames (or in a subsystem running
// before Input); Input::BeginFrame turns them, due script lines and due gesture steps into
// this frame's pointer events and hands them to the listeners before physics and Update.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "engine/input/input_script.h"

union SDL_Event;

namespace vg {

enum class PointerPhase : uint8_t { Down, Move, Up };
enum class PointerSource : uint8_t { Mouse, Touch, Synthetic };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  int id = 0;  // Input::kMousePointer, touch fingers from 1, Input::kSyntheticPointer
  PointerSource source = PointerSource::Mouse;
  Vec2 screen;     // pixels, top-left origin, y down
  Vec2 reference;  // the same point in the 480x800 reference space
  int64_t frame = 0;
};

// A pointer that is down now.
struct PointerState {
  int id = 0;
  PointerSource source = PointerSource::Mouse;
  Vec2 screen, reference;          // where it is
  Vec2 downScreen, downReference;  // where it pressed
  int64_t downFrame = 0;
};

enum class TextEventKind : uint8_t { Text, Backspace, Enter };
struct TextEvent {
  TextEventKind kind = TextEventKind::Text;
  std::string_view text;  // UTF-8, for Text only; valid during the call
};

using ListenerId = uint32_t;

class Input : public Subsystem {
 public:
  static constexpr float kReferenceWidth = 480;
  static constexpr float kReferenceHeight = 800;
  static constexpr int kMousePointer = 0;
  static constexpr int kSyntheticPointer = 100;

  Input();
  Input(int screenWidth, int screenHeight);
  ~Input() override;

  // The screen in the mouse's coordinates (SDL window size). Window resize events update it.
  void SetScreenSize(int width, int height);
  Vec2 screenSize() const { return screen_; }
  Vec2 ToReference(Vec2 screenPos) const;
  Vec2 ToScreen(Vec2 referencePos) const;

  // Feed every SDL event here (mouse, finger, key, text, window focus and size).
  void HandleSdlEvent(const SDL_Event& event);

  // Pointer listeners see each event in turn: higher priority first, among equals the one
  // added last first. Returning true consumes the event; a listener that consumes a Down
  // captures that pointer, and its Moves and Up then go to it alone.
  ListenerId AddPointerListener(std::function<bool(const PointerEvent&)> listener, int priority = 0);
  // Back listeners: same order; the first returning true handles the event.
  ListenerId AddBackListener(std::function<bool()> listener, int priority = 0);
  void RemoveListener(ListenerId id);  // safe inside a listener call

  // The focused input field; an empty function means none has focus.
  void SetTextListener(std::function<void(const TextEvent&)> listener);
  bool textInputActive() const { return static_cast<bool>(textListener_); }

  // Presses a button by its object path for script `click` lines; returns false when no
  // such button can be clicked. Set by the interface.
  void SetClickHandler(std::function<bool(std::string_view path)> handler);

  // Synthetic gestures, in reference coordinates (keys and scripts use these).
  void QueueSwipe(SwipeDirection direction);
  void QueueTap(Vec2 referencePos);
  void QueueDoubleTap();
  void InjectKey(InputKey key);  // as if the key were pressed

  // Plays a script by frame number (World::time.frameCount); lines due at a frame run in
  // that frame's BeginFrame. Replaces a previous script.
  void SetScript(InputScript script);
  // Adds one line to the script being played, in frame order, keeping the lines still to come
  // (a built-in player's press must not drop the command line's script).
  void AddScriptLine(ScriptLine line);
  // Reads and parses FILE; on failure returns false and a one-line error naming the file.
  bool LoadScriptFile(const std::string& path, std::string& error);
  bool scriptFinished() const;   // every line played and every gesture done
  int scriptWarnings() const { return scriptWarnings_; }  // clicks that found no button, etc.

  // This frame's pointer events, in order, and the pointers that are down now.
  const std::vector<PointerEvent>& frameEvents() const { return events_; }
  const std::vector<PointerState>& pointers() const { return pointers_; }
  const PointerState* FindPointer(int id) const;

  // Shape of synthetic gestures (reference pixels and frames).
  Vec2 gestureOrigin{240, 480};
  float swipeLength = 120;
  int swipeFrames = 4;
  int doubleTapGapFrames = 2;

  void BeginFrame(World& world) override;

 private:
  struct Listener {
    ListenerId id;
    int priority;
    uint64_t order;
    std::function<bool(const PointerEvent&)> pointer;
    std::function<bool()> back;
    bool removed = false;
  };
  struct SynthStep {
    int64_t frame;
    PointerPhase phase;
    Vec2 reference;
  };
  struct Capture {
    int pointer;
    ListenerId listener;
  };

  int64_t NowFrame() const;
  int64_t ReserveGesture(int frames);
  void Translate(const SDL_Event& e);
  void HandleKey(InputKey key);
  void RunScriptLine(const ScriptLine& line);
  void Emit(PointerPhase phase, int id, PointerSource source, Vec2 screen);
  void EmitReference(PointerPhase phase, Vec2 reference);
  void ReleaseAll(bool realOnly);
  void Dispatch(const PointerEvent& e);
  void DispatchBack();
  void SendText(const TextEvent& e);
  void SyncSdlTextInput();
  void SortListeners();
  void CompactListeners();
  int FingerToPointer(int64_t finger, bool create);

  Vec2 screen_{kReferenceWidth, kReferenceHeight};
  struct Pending;  // queued SDL events; opaque here so SDL stays out of this header
  std::unique_ptr<Pending> pending_;
  std::vector<PointerEvent> events_;
  std::vector<PointerState> pointers_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<Capture> captures_;
  std::vector<SynthStep> synth_;
  size_t synthNext_ = 0;  // steps before it have been played this frame
  struct Finger {
    int64_t sdlId;
    int pointer;
  };
  std::vector<Finger> fingers_;
  std::function<void(const TextEvent&)> textListener_;
  uint64_t textGeneration_ = 0;
  bool sdlTextInput_ = false;
  std::function<bool(std::string_view)> clickHandler_;
  InputScript script_;
  size_t scriptNext_ = 0;
  int scriptWarnings_ = 0;
  int64_t frame_ = 0;          // frame being processed (last one after BeginFrame)
  bool inFrame_ = false;
  int64_t synthFreeFrame_ = 0;  // first frame a new gesture may start
  ListenerId nextListenerId_ = 1;
  uint64_t nextOrder_ = 1;
  int dispatchDepth_ = 0;
  bool listenersDirty_ = false;
};

}  // namespace vg
