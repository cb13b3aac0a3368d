// TTimer: runs OnTimer every Interval milliseconds while Enabled.
//
// Contract:
// - Enabled = true starts it, false stops it; setting a different Interval on a running timer
//   restarts it, so the next tick comes one new interval later.
// - The average tick rate holds the asked rate against a monotonic clock: a 1 ms timer ticks
//   1000 times a second, however the event loop rounds its waits.
// - Ticks go through the dispatch point (errors are shown, the timer keeps running), also while a
//   modal box or dialog is open. While a tick's own handler waits in a nested loop (it opened a
//   box), further ticks of that same timer are dropped, never nested; other timers go on.
// - A tick failing with the same message as the tick before it is not shown again: a timer that
//   fails on every tick shows one box, not a new one each time the last is closed.
// - Ticks that fell while the loop was busy come back to back, at most 8 at a time.
// - Batched = true (for an interval shorter than a frame): the timer wakes once a frame and runs
//   the ticks that fell due since, back to back, so the average rate is kept while the process
//   wakes about 25 times a second instead of once per tick, 10 times once every frame for a few
//   frames has found work (the source streams). A batch ends early when the idle source has no
//   work (the ticks left would change nothing); at most 4 (long) frames of ticks at once.
// - A handler may destroy its own timer.
// - SleepWhileIdle(source, matters): the timer skips the ticks for which source->HasWork() is
//   false, or matters() is false when given (the caller promises such a tick would change
//   nothing), and sleeps until source->Wake(), so an idle program does not wake up every
//   millisecond. matters() is also asked again after each click or key of the user. A woken
//   timer ticks at once. A source destroyed first leaves its
//   timers ticking normally; a destroyed timer leaves its source.
// - While a timer with an interval of a frame or less is awake on a source, it asks HasWork() at
//   least once a frame (also while its handler waits in a nested loop); the source is told
//   through PolledChanged, and may then find its work by itself in HasWork() rather than call
//   Wake() for each piece of it. When the last such timer sleeps, stops or goes, PolledChanged
//   (false) says that Wake() is needed again.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Controls.h"

class TTimer;
class TimerEngine;

class TIdleSource {
 public:
  virtual ~TIdleSource();
  virtual bool HasWork() const = 0;
  // Tells the timers sleeping on this source that work may have arrived.
  void Wake();

 protected:
  // polled: from now on a timer asks HasWork() at least once a frame; false: none does.
  virtual void PolledChanged(bool polled);

 private:
  friend class TTimer;
  friend class TimerEngine;
  void AddPoller();
  void RemovePoller();
  std::vector<TTimer*> sleepers_;
  int pollers_ = 0;
};

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  Property<bool> Enabled;
  Property<int> Interval;
  Property<bool> Batched;
  TNotifyEvent OnTimer;

  void SleepWhileIdle(TIdleSource* source, std::function<bool()> matters = {});

  // Platform internals.
  void WakeUp();
  void SourceGone();

 private:
  std::unique_ptr<TimerEngine> engine_;
};
