// TTimer over the precise ticker. Every tick goes through the dispatch point. Ticks that fell
// while the loop was busy are delivered back to back, at most kMostCatchUpTicks at once, so the
// average rate holds without a slow handler driving the timer into an endless catch-up.
//
// A batched timer arms its ticker with the frame period and counts the ticks due against the
// monotonic clock since it was armed; each expiry runs those not run yet. The screen changes at
// most once a frame, so ticks run this way show the same as ticks spread over the frame. After
// kFramesBeforeStreaming frames in a row that each found work, the frame lengthens to the
// streaming frame; it is back to the short one when the timer wakes from sleep.
//
// A timer sleeping on a condition besides its source listens to the application's input events
// (only while it sleeps) and asks the condition again once the input has been handled.
//
// Re-entrancy: while a tick's handler runs a nested event loop (a message box or dialog), further
// ticks of the same timer are dropped; other timers go on. Without this a 1 ms timer whose
// handler opens a box would open a thousand nested boxes a second. The error box the dispatch
// point shows for a failing tick opens after the handler has ended, so ticks go on under it.
// A tick that fails with the same message as the tick before it is not shown again, so a timer
// that fails on every tick reports it once instead of raising a new box the moment the last one
// is closed; the next tick that succeeds ends the run. An unplugged device no longer fails the
// ticks (the control reports it once and the senders wait), but a port left wanted and not open
// (a port number the control refused) still fails every send tick with "is not open".
#include "platform/Timer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/Forms.h"
#include "platform/internal/FrameRate.h"
#include "platform/internal/PreciseTicker.h"

namespace {

constexpr std::uint64_t kMostCatchUpTicks = 8;
constexpr std::uint64_t kMostBatchedFrames = 4;

using Clock = std::chrono::steady_clock;

}  // namespace

// Watches the user's clicks and keys for a timer sleeping on a condition. Disarmed, it goes once
// the event loop is back (it may be disarmed from inside its own call).
class InputWatch : public QObject {
 public:
  explicit InputWatch(std::function<void()> afterInput) : afterInput_(std::move(afterInput)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  void Disarm() {
    active_ = false;
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
  }

  bool eventFilter(QObject* /*object*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonRelease:
      case QEvent::KeyRelease:
      case QEvent::KeyPress:
        // The input's own handler runs first; the condition is asked once it has.
        if (!queued_) {
          queued_ = true;
          QTimer::singleShot(0, this, [this] {
            queued_ = false;
            if (active_) afterInput_();
          });
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::function<void()> afterInput_;
  bool queued_ = false;
  bool active_ = true;
};

class TimerEngine {
 public:
  explicit TimerEngine(TTimer* timer) : timer_(timer), state_(std::make_shared<State>()) {}
  ~TimerEngine() {
    state_->alive = false;
    StopInputWatch();
    SetPolling(nullptr);
  }

  bool enabled = true;
  int interval = 1000;
  bool batched = false;
  TIdleSource* source = nullptr;
  std::function<bool()> matters;
  bool sleeping = false;

  // Arms or disarms the ticker to match the settings; arming starts a new period from now, or
  // with a tick at once when soon.
  void Restart(bool soon = false) {
    if (enabled && interval > 0 && !sleeping) {
      if (!ticker_) {
        ticker_ = std::make_unique<PreciseTicker>([this](std::uint64_t n) { Expired(n); });
      }
      if (Batching()) {
        armed_ = Clock::now();
        ticksRun_ = soon ? -1 : 0;  // soon: the first tick is due at once
        workingFrames_ = 0;
        ticker_->Start(kFrameMilliseconds, soon);
      } else {
        ticker_->Start(interval, soon);
      }
      StopInputWatch();
    } else {
      if (ticker_) ticker_->Stop();
      if (sleeping && matters) {
        // Asleep on a condition that the user's input may change.
        if (!inputWatch_) {
          inputWatch_ = new InputWatch([this] {
            if (sleeping && !Idle()) timer_->WakeUp();
          });
        }
      } else {
        StopInputWatch();
      }
    }
    UpdatePolling();
  }

  // Awake at a frame or faster, the timer asks its source often enough for the source to find
  // its work by itself.
  void UpdatePolling() {
    const bool polls = enabled && interval > 0 && interval <= kFrameMilliseconds && !sleeping;
    SetPolling(polls ? source : nullptr);
  }

  // The source this timer asks at least once a frame (nullptr: none); tells sources of changes.
  void SetPolling(TIdleSource* polled) {
    if (polled == polled_) return;
    if (polled_) polled_->RemovePoller();
    polled_ = polled;
    if (polled_) polled_->AddPoller();
  }

  // The source is being destroyed: it is told nothing more.
  void ForgetPolled() { polled_ = nullptr; }

  // A tick now would change nothing.
  bool Idle() const { return source && (!source->HasWork() || (matters && !matters())); }

 private:
  struct State {
    bool alive = true;
    bool inHandler = false;
    std::optional<AnsiString> lastFailure;  // the message of the last tick, if it failed
  };

  void StopInputWatch() {
    if (inputWatch_) std::exchange(inputWatch_, nullptr)->Disarm();
  }

  bool Batching() const { return batched && interval < kFrameMilliseconds; }

  // The ticks of a batched timer due since the last expiry (the rest beyond the bound dropped).
  std::uint64_t TicksDue() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armed_).count();
    const std::int64_t due = elapsed / interval - ticksRun_;
    ticksRun_ += due;
    const auto most =
        static_cast<std::int64_t>(kMostBatchedFrames * kStreamingFrameMilliseconds) / interval;
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(due, 0, most));
  }

  void Expired(std::uint64_t expiries) {
    const bool batch = Batching();
    const std::shared_ptr<State> state = state_;  // the handler may destroy the timer
    const bool worked = RunTicks(expiries, batch);
    if (batch && worked && state->alive) FollowStream();
    // What the ticks changed is shown in this same wake-up.
    if (batch) RunFrameEndWork();
  }

  // A batch found work: once enough frames in a row have, the display is streaming.
  void FollowStream() {
    if (!enabled || sleeping || !ticker_ || !ticker_->Running()) return;
    if (++workingFrames_ == kFramesBeforeStreaming) ticker_->Start(kStreamingFrameMilliseconds);
  }

  // Runs the ticks due; true when at least one of them ran the handler.
  bool RunTicks(std::uint64_t expiries, bool batch) {
    const std::shared_ptr<State> state = state_;  // the handler may destroy the timer
    const std::uint64_t ticks = batch ? TicksDue() : std::min(expiries, kMostCatchUpTicks);
    if (state->inHandler && polled_) {
      // Ticks are dropped while the handler waits in a nested loop, but the source is still
      // asked, so what it looks after by itself (a device's bytes) does not pile up.
      polled_->HasWork();
      return false;
    }
    bool worked = false;
    for (std::uint64_t i = 0; i < ticks; ++i) {
      if (state->inHandler || !enabled || sleeping) return worked;
      if (Idle()) {
        // The rest of a batch that found work would change nothing: the next frame looks again.
        if (batch && i > 0) return worked;
        // Nothing for the handler to do: sleep until the source says work may have come.
        sleeping = true;
        Restart();
        return worked;
      }
      // A copy: the handler may destroy the timer and with it OnTimer.
      const std::function<void(TObject*)> handler = timer_->OnTimer.Handler;
      if (!handler) continue;
      worked = true;
      Application->DispatchCall([this, &state, &handler] {
        state->inHandler = true;
        struct Leave {
          State& state;
          ~Leave() { state.inHandler = false; }
        } leave{*state};
        try {
          handler(timer_);
          state->lastFailure.reset();
        } catch (const Exception& error) {
          // A tick failing as the one before it did has been reported already: showing it on
          // every tick would raise a new box the moment the last one is closed, for ever.
          if (state->lastFailure && *state->lastFailure == error.Message) return;
          state->lastFailure = error.Message;
          throw;
        }
      });
      if (!state->alive) return worked;
      if (batch) continue;
      // The next tick would find nothing either: sleep now rather than wake up to learn it.
      if (Idle() && enabled && !sleeping) {
        sleeping = true;
        Restart();
        return worked;
      }
    }
    return worked;
  }

  TTimer* timer_;
  std::shared_ptr<State> state_;
  std::unique_ptr<PreciseTicker> ticker_;
  Clock::time_point armed_;
  std::int64_t ticksRun_ = 0;
  int workingFrames_ = 0;  // batches in a row that found work since the timer last woke
  InputWatch* inputWatch_ = nullptr;
  TIdleSource* polled_ = nullptr;
};

void TIdleSource::PolledChanged(bool /*polled*/) {}

void TIdleSource::AddPoller() {
  if (pollers_++ == 0) PolledChanged(true);
}

void TIdleSource::RemovePoller() {
  if (--pollers_ == 0) PolledChanged(false);
}

TIdleSource::~TIdleSource() {
  const std::vector<TTimer*> sleepers = sleepers_;
  for (TTimer* timer : sleepers) timer->SourceGone();
}

void TIdleSource::Wake() {
  const std::vector<TTimer*> sleepers = sleepers_;
  for (TTimer* timer : sleepers) timer->WakeUp();
}

TTimer::TTimer(TComponent* owner)
    : TComponent(owner),
      Enabled([this] { return engine_->enabled; },
              [this](bool enabled) {
                if (enabled == engine_->enabled) return;
                engine_->enabled = enabled;
                engine_->sleeping = false;
                engine_->Restart();
              }),
      Interval([this] { return engine_->interval; },
               [this](int interval) {
                 if (interval == engine_->interval) return;
                 engine_->interval = interval;
                 engine_->Restart();
               }),
      Batched([this] { return engine_->batched; },
              [this](bool batched) {
                if (batched == engine_->batched) return;
                engine_->batched = batched;
                engine_->Restart();
              }),
      engine_(std::make_unique<TimerEngine>(this)) {
  engine_->Restart();
}

TTimer::~TTimer() {
  if (engine_->source) {
    auto& sleepers = engine_->source->sleepers_;
    sleepers.erase(std::remove(sleepers.begin(), sleepers.end(), this), sleepers.end());
  }
}

void TTimer::SleepWhileIdle(TIdleSource* source, std::function<bool()> matters) {
  engine_->SetPolling(nullptr);
  if (engine_->source) {
    auto& sleepers = engine_->source->sleepers_;
    sleepers.erase(std::remove(sleepers.begin(), sleepers.end(), this), sleepers.end());
  }
  engine_->source = source;
  engine_->matters = std::move(matters);
  if (source) source->sleepers_.push_back(this);
  WakeUp();
  engine_->UpdatePolling();
}

// Work has come: the tick that takes it comes at once (a sleeping timer skipped only ticks
// that would have found nothing, so no tick is owed).
void TTimer::WakeUp() {
  if (!engine_->sleeping) return;
  engine_->sleeping = false;
  engine_->Restart(true);
}

void TTimer::SourceGone() {
  engine_->ForgetPolled();
  engine_->source = nullptr;
  engine_->matters = nullptr;
  WakeUp();
}
