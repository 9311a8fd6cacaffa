/*
 * Turns SDL events, script lines and injected keys into pointer, back and text events, frame by
 * frame. HandleSdlEvent just queues; BeginFrame drains that queue, then waiting Back presses, then
 * due script lines, then due synthetic steps, so a gesture queued by an earlier stage can begin in
 * the same frame. Pointer input passes through Emit, which updates the list of pressed pointers,
 * records the event and dispatches it. A listener that accepts a Down captures that pointer until
 * its Up. Listeners may be added or removed from inside a callback, because sorting and erasing
 * wait for the outermost dispatch to return.
 */
#include "engine/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace vg {

// BeginFrame swaps the two vectors, so an event that arrives while work is being walked lands in
// queue, waits for the next frame and cannot invalidate the loop. Swapping also lets both keep
// their capacity.
struct Input::Pending {
  std::vector<SDL_Event> queue;  // filled between frames
  std::vector<SDL_Event> work;   // being handled in BeginFrame
  int backs = 0;                 // InjectKey(Back) from outside a frame
};

Input::Input() : Input(static_cast<int>(kReferenceWidth), static_cast<int>(kReferenceHeight)) {}

Input::Input(int screenWidth, int screenHeight) : pending_(std::make_unique<Pending>()) {
  SetScreenSize(screenWidth, screenHeight);
  pending_->queue.reserve(64);
  pending_->work.reserve(64);
  events_.reserve(32);
  pointers_.reserve(8);
  synth_.reserve(64);
  captures_.reserve(8);
}

Input::~Input() = default;

void Input::SetScreenSize(int width, int height) {
  // A zero or negative size is ignored and the last one kept, because ToReference divides by these
  // values.
  if (width > 0 && height > 0) screen_ = {static_cast<float>(width), static_cast<float>(height)};
}

Vec2 Input::ToReference(Vec2 p) const {
  // Each axis scales on its own: on a screen twice the reference width, x = 200 becomes 100
  // whatever the height.
  return {p.x * kReferenceWidth / screen_.x, p.y * kReferenceHeight / screen_.y};
}

Vec2 Input::ToScreen(Vec2 r) const {
  return {r.x * screen_.x / kReferenceWidth, r.y * screen_.y / kReferenceHeight};
}

const PointerState* Input::FindPointer(int id) const {
  for (const auto& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

// ---- listeners ---------------------------------------------------------------------

ListenerId Input::AddPointerListener(std::function<bool(const PointerEvent&)> listener, int priority) {
  ListenerId id = nextListenerId_++;
  // The order number grows with each registration and decides between listeners of equal priority.
  listeners_.push_back(std::make_unique<Listener>(Listener{id, priority, nextOrder_++, std::move(listener), {}, false}));
  SortListeners();
  return id;
}

ListenerId Input::AddBackListener(std::function<bool()> listener, int priority) {
  ListenerId id = nextListenerId_++;
  listeners_.push_back(std::make_unique<Listener>(Listener{id, priority, nextOrder_++, {}, std::move(listener), false}));
  SortListeners();
  return id;
}

void Input::RemoveListener(ListenerId id) {
  // Marked first and erased later, since a running dispatch may still hold a pointer to this
  // listener; the flag stops further calls at once. Dropping its captures sends the remaining
  // events of those pointers through the ordinary listener walk.
  for (auto& l : listeners_)
    if (l->id == id) l->removed = true;
  std::erase_if(captures_, [id](const Capture& c) { return c.listener == id; });
  CompactListeners();
}

void Input::SortListeners() {
  // Listeners live behind pointers, so the one running keeps its address while the list is
  // re-sorted; the dispatch loops walk a count taken before the call and re-check flags.
  if (dispatchDepth_ > 0) {
    listenersDirty_ = true;
    return;
  }
  std::stable_sort(listeners_.begin(), listeners_.end(), [](const auto& a, const auto& b) {
    // Higher priority runs first, then the newest. Listeners 1, 2 and 3, added in that order with
    // priorities 5, 0 and 0, run as 1, 3, 2.
    if (a->priority != b->priority) return a->priority > b->priority;
    return a->order > b->order;
  });
}

void Input::CompactListeners() {
  if (dispatchDepth_ > 0) {
    listenersDirty_ = true;
    return;
  }
  std::erase_if(listeners_, [](const auto& l) { return l->removed; });
  // The flag is set when a running dispatch put off a sort or an erase, so listeners added
  // meanwhile get their proper place here.
  if (listenersDirty_) {
    listenersDirty_ = false;
    SortListeners();
  }
}

void Input::Dispatch(const PointerEvent& e) {
  ++dispatchDepth_;
  bool delivered = false;
  // A Down skips this lookup because it is the event that creates a capture.
  if (e.phase != PointerPhase::Down) {
    auto cap = std::find_if(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.pointer == e.id; });
    if (cap != captures_.end()) {
      // Look the owner up first: the call may add or remove listeners and captures.
      ListenerId owner = cap->listener;
      Listener* target = nullptr;
      for (auto& l : listeners_)
        if (l->id == owner && !l->removed && l->pointer) target = l.get();
      if (target) target->pointer(e);
      // The owner's return value is ignored here: a captured event does not fall through to other
      // listeners.
      delivered = true;
    }
  }
  if (!delivered) {
    // Index loop: listeners added during a call wait at the end, unsorted, until it returns.
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
      Listener* l = listeners_[i].get();
      // Pointer and back listeners share one list, so an entry may have no pointer function.
      if (l->removed || !l->pointer) continue;
      if (l->pointer(e)) {
        // A listener that removed itself during the call must not capture: RemoveListener has
        // already cleared its captures, and a new one would swallow the pointer's events for an id
        // that no longer exists.
        if (e.phase == PointerPhase::Down && !l->removed) captures_.push_back({e.id, l->id});
        break;
      }
    }
  }
  // Done after delivery, so that the capturing listener still receives the Up.
  if (e.phase == PointerPhase::Up) std::erase_if(captures_, [&](const Capture& c) { return c.pointer == e.id; });
  --dispatchDepth_;
  if (dispatchDepth_ == 0) CompactListeners();
}

// Offers the press to back listeners in sorted order until one returns true. It holds the dispatch
// depth as Dispatch does, so a listener can remove itself or open something that adds another.
void Input::DispatchBack() {
  ++dispatchDepth_;
  const size_t n = listeners_.size();
  for (size_t i = 0; i < n; ++i) {
    Listener* l = listeners_[i].get();
    if (l->removed || !l->back) continue;
    if (l->back()) break;
  }
  --dispatchDepth_;
  if (dispatchDepth_ == 0) CompactListeners();
}

void Input::SetTextListener(std::function<void(const TextEvent&)> listener) {
  textListener_ = std::move(listener);
  // Lets a SendText in progress see that the listener was replaced, even by an empty one.
  ++textGeneration_;
  SyncSdlTextInput();
}

// Tells SDL whether a field wants typing (on phones this shows or hides the keyboard).
void Input::SyncSdlTextInput() {
  bool want = static_cast<bool>(textListener_);
  // Before SDL's video part is up, nothing is recorded in sdlTextInput_, so a later call still
  // finds the difference and passes it on.
  if (want == sdlTextInput_ || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  sdlTextInput_ = want;
  if (want) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void Input::SendText(const TextEvent& e) {
  if (!textListener_) return;
  // The field may take or drop focus from inside the call: run a moved-out copy and put it
  // back only if nobody replaced it meanwhile.
  auto fn = std::move(textListener_);
  textListener_ = nullptr;
  // While fn runs, the listener is empty and a nested SendText returns at once. If gen is 5 and
  // the call sets a new listener, the generation becomes 6, the test below fails and the old
  // function is dropped.
  uint64_t gen = ++textGeneration_;
  fn(e);
  if (textGeneration_ == gen) textListener_ = std::move(fn);
  SyncSdlTextInput();
}

void Input::SetClickHandler(std::function<bool(std::string_view)> handler) { clickHandler_ = std::move(handler); }

// ---- pointers ----------------------------------------------------------------------

void Input::Emit(PointerPhase phase, int id, PointerSource source, Vec2 screen) {
  auto it = std::find_if(pointers_.begin(), pointers_.end(), [id](const PointerState& p) { return p.id == id; });
  if (phase == PointerPhase::Down) {
    if (it != pointers_.end()) {  // a lost release: end the old press first
      // This nested call erases the entry, so `it` is invalid afterwards; the Down path below does
      // not use it again.
      Emit(PointerPhase::Up, id, it->source, it->screen);
    }
    PointerState s;
    s.id = id;
    s.source = source;
    s.screen = s.downScreen = screen;
    s.reference = s.downReference = ToReference(screen);
    s.downFrame = frame_;
    pointers_.push_back(s);
  } else {
    if (it == pointers_.end()) return;  // moves and releases of a pointer that is not down
    it->screen = screen;
    it->reference = ToReference(screen);
  }
  PointerEvent e;
  e.phase = phase;
  e.id = id;
  e.source = source;
  e.screen = screen;
  e.reference = ToReference(screen);
  e.frame = frame_;
  // Removing the pointer before Dispatch keeps a listener that calls ReleaseAll from releasing it
  // a second time.
  if (phase == PointerPhase::Up)
    std::erase_if(pointers_, [id](const PointerState& p) { return p.id == id; });
  events_.push_back(e);
  Dispatch(e);
}

// Script and key gestures share one pointer id, so a Down that arrives while it is still pressed
// first ends the earlier press.
void Input::EmitReference(PointerPhase phase, Vec2 reference) {
  Emit(phase, kSyntheticPointer, PointerSource::Synthetic, ToScreen(reference));
}

void Input::ReleaseAll(bool realOnly) {
  for (size_t i = pointers_.size(); i-- > 0;) {
    // Each Emit erases an entry and its listeners may change the list further, so the index is
    // checked again on each turn. The entry is copied below for the same reason.
    if (i >= pointers_.size()) continue;
    PointerState p = pointers_[i];
    if (realOnly && p.source == PointerSource::Synthetic) continue;
    Emit(PointerPhase::Up, p.id, p.source, p.screen);
  }
  // A finger still on the screen is then unknown, and its motion is ignored until it goes down
  // again.
  if (realOnly) fingers_.clear();
}

int Input::FingerToPointer(int64_t finger, bool create) {
  for (const Finger& f : fingers_)
    if (f.sdlId == finger) return f.pointer;
  if (!create) return -1;
  int id = 1;
  // Looks for a free id from 1 upwards and repeats until a whole pass finds no clash. With ids 1
  // and 3 in use, the first pass moves to 2 and the second confirms it.
  for (bool taken = true; taken; ) {
    taken = false;
    for (const Finger& f : fingers_)
      if (f.pointer == id) {
        taken = true;
        ++id;
      }
  }
  fingers_.push_back({finger, id});
  return id;
}

// ---- gestures ----------------------------------------------------------------------

int64_t Input::NowFrame() const { return inFrame_ ? frame_ : frame_ + 1; }

// Lays gestures end to end so that two never share the synthetic pointer. At frame 10 with the
// pointer busy until 14, a 3-frame gesture starts at 14 and the next free frame becomes 17. This
// also keeps synth_ ordered by frame, which the playback loop in BeginFrame relies on.
int64_t Input::ReserveGesture(int frames) {
  int64_t start = std::max(NowFrame(), synthFreeFrame_);
  synthFreeFrame_ = start + frames;
  return start;
}

void Input::QueueSwipe(SwipeDirection direction) {
  Vec2 dir = direction == SwipeDirection::Left    ? Vec2{-1, 0}
             : direction == SwipeDirection::Right ? Vec2{1, 0}
             : direction == SwipeDirection::Up    ? Vec2{0, -1}
                                                  : Vec2{0, 1};
  const int n = std::max(1, swipeFrames);
  // With n = 4 the Down is at s, the moves at s + 1 to s + 4 and the Up at s + 5, which makes 6
  // frames. The move for k = 2 lies at half of swipeLength.
  const int64_t s = ReserveGesture(n + 2);
  synth_.push_back({s, PointerPhase::Down, gestureOrigin});
  for (int k = 1; k <= n; ++k)
    synth_.push_back({s + k, PointerPhase::Move, gestureOrigin + dir * (swipeLength * static_cast<float>(k) / n)});
  synth_.push_back({s + n + 1, PointerPhase::Up, gestureOrigin + dir * swipeLength});
}

void Input::QueueTap(Vec2 referencePos) {
  const int64_t s = ReserveGesture(2);
  synth_.push_back({s, PointerPhase::Down, referencePos});
  synth_.push_back({s + 1, PointerPhase::Up, referencePos});
}

void Input::QueueDoubleTap() {
  // With a gap of 3 the steps fall at s, s + 1, s + 4 and s + 5, so gap + 3 = 6 frames are
  // reserved. A gap below 1 is raised to 1, which keeps the second Down in a later frame than the
  // first Up.
  const int gap = std::max(1, doubleTapGapFrames);
  const int64_t s = ReserveGesture(gap + 3);
  synth_.push_back({s, PointerPhase::Down, gestureOrigin});
  synth_.push_back({s + 1, PointerPhase::Up, gestureOrigin});
  synth_.push_back({s + 1 + gap, PointerPhase::Down, gestureOrigin});
  synth_.push_back({s + 2 + gap, PointerPhase::Up, gestureOrigin});
}

void Input::HandleKey(InputKey key) {
  switch (key) {
    case InputKey::Left: QueueSwipe(SwipeDirection::Left); break;
    case InputKey::Right: QueueSwipe(SwipeDirection::Right); break;
    case InputKey::Up: QueueSwipe(SwipeDirection::Up); break;
    case InputKey::Down: QueueSwipe(SwipeDirection::Down); break;
    case InputKey::Space: QueueDoubleTap(); break;
    case InputKey::Back:
      // The other keys just queue steps, but Back calls listeners directly, so a press from
      // outside a frame is counted and delivered by the next BeginFrame.
      if (inFrame_) DispatchBack();
      else ++pending_->backs;
      break;
  }
}

void Input::InjectKey(InputKey key) { HandleKey(key); }

// ---- SDL events --------------------------------------------------------------------

void Input::HandleSdlEvent(const SDL_Event& event) { pending_->queue.push_back(event); }

void Input::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches also arrive as emulated mouse events; the finger events already carry them.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      Emit(e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, kMousePointer, PointerSource::Mouse,
           {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      break;
    case SDL_MOUSEMOTION:
      // Motion with no button held is passed on too; Emit drops it because the pointer is not
      // down.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      Emit(PointerPhase::Move, kMousePointer, PointerSource::Mouse,
           {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // With SDL_HINT_MOUSE_TOUCH_EVENTS the mouse comes as a finger too; it is finger 0 already.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      // Just a finger going down may create a mapping. Motion or release of an unknown finger
      // gives -1 and is skipped.
      int id = FingerToPointer(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      // SDL reports touch positions as fractions of the window, so x = 0.5 on a screen 800 wide
      // becomes 400.
      Vec2 pos{e.tfinger.x * screen_.x, e.tfinger.y * screen_.y};
      PointerPhase phase = e.type == SDL_FINGERDOWN   ? PointerPhase::Down
                           : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                      : PointerPhase::Move;
      Emit(phase, id, PointerSource::Touch, pos);
      // The mapping is dropped once the Up is delivered, which frees the pointer id for a later
      // finger.
      if (phase == PointerPhase::Up)
        std::erase_if(fingers_, [&](const Finger& f) { return f.sdlId == e.tfinger.fingerId; });
      break;
    }
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = e.key.keysym.sym;
      if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) {
        // Tested before text input, so Back also works while a field is being typed in. Repeats
        // are skipped so that holding the key goes back once.
        if (!e.key.repeat) DispatchBack();
        break;
      }
      if (textInputActive()) {
        // Holding Backspace keeps deleting, while a held Enter counts once. With a field active,
        // arrows and Space end here and start no gesture.
        if (sym == SDLK_BACKSPACE) SendText({TextEventKind::Backspace, {}});
        else if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && !e.key.repeat) SendText({TextEventKind::Enter, {}});
        break;
      }
      if (e.key.repeat) break;
      if (sym == SDLK_LEFT) HandleKey(InputKey::Left);
      else if (sym == SDLK_RIGHT) HandleKey(InputKey::Right);
      else if (sym == SDLK_UP) HandleKey(InputKey::Up);
      else if (sym == SDLK_DOWN) HandleKey(InputKey::Down);
      else if (sym == SDLK_SPACE) HandleKey(InputKey::Space);
      break;
    }
    case SDL_TEXTINPUT:
      // The view points into the queued SDL event, which BeginFrame clears after translation; a
      // listener that keeps the text must copy it.
      if (textInputActive()) SendText({TextEventKind::Text, std::string_view(e.text.text)});
      break;
    case SDL_WINDOWEVENT:
      // Handled in queue order, so touches queued before a resize are still scaled with the old
      // size. On focus loss the real pointers are released, as their own releases may go to
      // another window, while a scripted press carries on.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) SetScreenSize(e.window.data1, e.window.data2);
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll(true);
      break;
    default: break;
  }
}

// ---- scripts -----------------------------------------------------------------------

void Input::SetScript(InputScript script) {
  script_ = std::move(script);
  scriptNext_ = 0;
}

void Input::AddScriptLine(ScriptLine line) {
  auto& lines = script_.lines;
  // The search starts at scriptNext_ because earlier lines have already run. upper_bound places a
  // line after those of the same frame: adding 20 to 10, 20, 30 puts it just before 30. A line
  // whose frame has passed goes in at scriptNext_ and runs next.
  auto at = std::upper_bound(lines.begin() + static_cast<std::ptrdiff_t>(scriptNext_), lines.end(), line.frame,
                             [](int64_t frame, const ScriptLine& l) { return frame < l.frame; });
  lines.insert(at, std::move(line));
}

bool Input::LoadScriptFile(const std::string& path, std::string& error) {
  std::error_code ec;
  // A folder opens as a stream on Linux and reads as nothing: it would pass as an empty script.
  if (std::filesystem::is_directory(path, ec)) {
    error = "input script '" + path + "' is a folder, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read input script '" + path + "'";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  InputScript script;
  std::string why;
  // The text is parsed into a local script, so a failed load leaves the current script and its
  // position untouched.
  if (!ParseInputScript(text.str(), script, why)) {
    error = "input script '" + path + "', " + why;
    return false;
  }
  SetScript(std::move(script));
  return true;
}

// Queued steps count too, so a gesture started by the last line plays to its end before the script
// is finished.
bool Input::scriptFinished() const { return scriptNext_ >= script_.lines.size() && synthNext_ >= synth_.size(); }

void Input::RunScriptLine(const ScriptLine& line) {
  // A warning is counted and logged, and the script goes on with its next line.
  auto warn = [&](const std::string& what) {
    ++scriptWarnings_;
    LogWarn("input", "script line " + std::to_string(line.lineNumber) + ": " + what);
  };
  switch (line.action) {
    case ScriptAction::Tap: QueueTap(line.position); break;
    case ScriptAction::Press: EmitReference(PointerPhase::Down, line.position); break;
    case ScriptAction::Move:
    case ScriptAction::Release:
      // Emit would drop these without a word, so the check here turns a missing press into a
      // warning.
      if (!FindPointer(kSyntheticPointer)) {
        warn(std::string(line.action == ScriptAction::Move ? "move" : "release") + " without a press");
        break;
      }
      EmitReference(line.action == ScriptAction::Move ? PointerPhase::Move : PointerPhase::Up, line.position);
      break;
    case ScriptAction::Swipe: QueueSwipe(line.direction); break;
    case ScriptAction::DoubleTap: QueueDoubleTap(); break;
    case ScriptAction::Key: HandleKey(line.key); break;
    case ScriptAction::Type:
      // Typed into the focused text field, as a keyboard would (nothing when none has focus).
      if (!textListener_) warn("no text field has the focus to type '" + line.text + "'");
      else SendText({TextEventKind::Text, line.text});
      break;
    case ScriptAction::Click: {
      if (!clickHandler_) {
        warn("no interface to click '" + EscapeForLog(line.path) + "'");
        break;
      }
      auto fn = clickHandler_;  // the handler may replace itself
      if (!fn(line.path)) warn("no button to click at '" + EscapeForLog(line.path) + "'");
      break;
    }
  }
}

// ---- the frame ---------------------------------------------------------------------

void Input::BeginFrame(World& world) {
  frame_ = world.time.frameCount;
  // While this is set, NowFrame answers with the current frame and HandleKey delivers Back at
  // once.
  inFrame_ = true;
  events_.clear();
  // Steps played in the last frame are erased here, before anything new is queued, because the
  // playback loop just advances an index.
  if (synthNext_ > 0) {
    synth_.erase(synth_.begin(), synth_.begin() + static_cast<std::ptrdiff_t>(synthNext_));
    synthNext_ = 0;
  }

  std::swap(pending_->queue, pending_->work);
  for (const SDL_Event& e : pending_->work) Translate(e);
  pending_->work.clear();
  for (; pending_->backs > 0; --pending_->backs) DispatchBack();

  // The <= also runs lines whose frame was skipped by the counter.
  while (scriptNext_ < script_.lines.size() && script_.lines[scriptNext_].frame <= frame_) {
    // Copy the index first: a listener may replace the script.
    size_t i = scriptNext_++;
    // Copied because the line's action may call a listener that adds lines or sets another script,
    // which would leave a reference dangling.
    ScriptLine line = script_.lines[i];
    RunScriptLine(line);
  }

  while (synthNext_ < synth_.size() && synth_[synthNext_].frame <= frame_) {
    // Also a copy, since a listener may queue another gesture and make synth_ reallocate.
    SynthStep step = synth_[synthNext_++];
    EmitReference(step.phase, step.reference);
  }
  inFrame_ = false;
}

}  // namespace vg
