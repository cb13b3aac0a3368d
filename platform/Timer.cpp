// TTimer over the precise ticker. Every tick goes through the dispatch point. Ticks that fell
// while the loop was busy are delivered back to back, at most kMostCatchUpTicks at once, so the
// average rate holds without a slow handler driving the timer into an endless catch-up.
//
// Re-entrancy: while a tick's handler runs a nested event loop (a message box or dialog), further
// ticks of the same timer are dropped; other timers go on. Without this a 1 ms timer whose
// handler opens a box would open a thousand nested boxes a second. The error box the dispatch
// point shows for a failing tick opens after the handler has ended, so ticks go on under it.
// A tick that fails with the same message as the tick before it is not shown again, so a timer
// that fails on every tick (a device unplugged during a 1 ms transfer) reports it once instead of
// raising a new box the moment the last one is closed; the next tick that succeeds ends the run.
#include "platform/Timer.h"

#include <algorithm>
#include <optional>

#include "platform/Forms.h"
#include "platform/internal/PreciseTicker.h"

namespace {

constexpr std::uint64_t kMostCatchUpTicks = 8;

}  // namespace

class TimerEngine {
 public:
  explicit TimerEngine(TTimer* timer) : timer_(timer), state_(std::make_shared<State>()) {}
  ~TimerEngine() { state_->alive = false; }

  bool enabled = true;
  int interval = 1000;
  TIdleSource* source = nullptr;
  bool sleeping = false;

  // Arms or disarms the ticker to match the settings; arming starts a new period from now, or
  // with a tick at once when soon.
  void Restart(bool soon = false) {
    if (enabled && interval > 0 && !sleeping) {
      if (!ticker_) {
        ticker_ = std::make_unique<PreciseTicker>([this](std::uint64_t n) { Expired(n); });
      }
      ticker_->Start(interval, soon);
    } else if (ticker_) {
      ticker_->Stop();
    }
  }

 private:
  struct State {
    bool alive = true;
    bool inHandler = false;
    std::optional<AnsiString> lastFailure;  // the message of the last tick, if it failed
  };

  void Expired(std::uint64_t expiries) {
    const std::shared_ptr<State> state = state_;  // the handler may destroy the timer
    const std::uint64_t ticks = std::min(expiries, kMostCatchUpTicks);
    for (std::uint64_t i = 0; i < ticks; ++i) {
      if (state->inHandler || !enabled || sleeping) return;
      if (source && !source->HasWork()) {
        // Nothing for the handler to do: sleep until the source says work may have come.
        sleeping = true;
        Restart();
        return;
      }
      // A copy: the handler may destroy the timer and with it OnTimer.
      const std::function<void(TObject*)> handler = timer_->OnTimer.Handler;
      if (!handler) continue;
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
      if (!state->alive) return;
      // The next tick would find nothing either: sleep now rather than wake up to learn it.
      if (source && !source->HasWork() && enabled && !sleeping) {
        sleeping = true;
        Restart();
        return;
      }
    }
  }

  TTimer* timer_;
  std::shared_ptr<State> state_;
  std::unique_ptr<PreciseTicker> ticker_;
};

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
      engine_(std::make_unique<TimerEngine>(this)) {
  engine_->Restart();
}

TTimer::~TTimer() {
  if (engine_->source) {
    auto& sleepers = engine_->source->sleepers_;
    sleepers.erase(std::remove(sleepers.begin(), sleepers.end(), this), sleepers.end());
  }
}

void TTimer::SleepWhileIdle(TIdleSource* source) {
  if (engine_->source) {
    auto& sleepers = engine_->source->sleepers_;
    sleepers.erase(std::remove(sleepers.begin(), sleepers.end(), this), sleepers.end());
  }
  engine_->source = source;
  if (source) source->sleepers_.push_back(this);
  WakeUp();
}

// Work has come: the tick that takes it comes at once (a sleeping timer skipped only ticks
// that would have found nothing, so no tick is owed).
void TTimer::WakeUp() {
  if (!engine_->sleeping) return;
  engine_->sleeping = false;
  engine_->Restart(true);
}

void TTimer::SourceGone() {
  engine_->source = nullptr;
  WakeUp();
}
