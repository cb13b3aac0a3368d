// TTimer on the real event loop: starting, stopping and restarting, the tick rate of a 1 ms
// timer, errors and nested loops, and sleeping while its idle source has no work. Bounds are
// generous: only orderings and counts that hold on a loaded machine are asserted.
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/Automation.h"
#include "platform/Forms.h"

namespace {

void RunLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the loop until done() holds or timeoutMs have passed; returns done().
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) RunLoopFor(5);
  return done();
}

class WorkSource : public TIdleSource {
 public:
  bool HasWork() const override {
    ++asked;
    return work > 0;
  }
  int work = 0;
  mutable int asked = 0;
  bool polled = false;

 protected:
  void PolledChanged(bool nowPolled) override { polled = nowPolled; }
};

// The sizes of the batches a batched timer runs: ticks that come without the event loop turning
// in between are one batch.
class BatchSizes {
 public:
  void Tick() {
    if (loopTurned_) {
      sizes.push_back(0);
      loopTurned_ = false;
      QTimer::singleShot(0, [this] { loopTurned_ = true; });
    }
    ++sizes.back();
  }
  std::vector<int> sizes;

 private:
  bool loopTurned_ = true;
};

class TimerTest : public testing::Test {
 protected:
  void SetUp() override {
    Automation().OnBox = [this](BoxKind, const AnsiString& text, const AnsiString&) {
      boxes.push_back(text.ToUtf8());
    };
    timer = new TTimer(nullptr);
    timer->Enabled = false;
    timer->OnTimer = TNotifyEvent("count", [this](TObject*) { ++ticks; });
  }
  // The timer made a batched 1 ms timer sleeping while source has no work.
  void BatchOn(WorkSource& source) {
    timer->Interval = 1;
    timer->Batched = true;
    timer->SleepWhileIdle(&source);
  }
  void TearDown() override {
    delete timer;
    Automation() = ModalAutomation{};
  }
  TTimer* timer = nullptr;
  int ticks = 0;
  std::vector<std::string> boxes;
};

TEST_F(TimerTest, StartsEnabledWithASecondAndStopsWhenDisabled) {
  TTimer fresh(nullptr);
  EXPECT_TRUE(fresh.Enabled);
  EXPECT_EQ(fresh.Interval, 1000);
  timer->Interval = 1;
  timer->Enabled = true;
  ASSERT_TRUE(RunLoopUntil([&] { return ticks >= 5; }));
  timer->Enabled = false;
  const int stoppedAt = ticks;
  RunLoopFor(50);
  EXPECT_EQ(ticks, stoppedAt);
}

TEST_F(TimerTest, ADifferentIntervalRestartsARunningTimer) {
  timer->Interval = 400;
  timer->Enabled = true;
  RunLoopFor(200);
  // Changed at about 200 ms: the tick the old period had due at 400 ms never comes; the first
  // one comes a whole new period after the change. (A busy machine can only make it later.)
  const int before = ticks;
  QElapsedTimer sinceChange;
  timer->Interval = 1000;
  sinceChange.start();
  ASSERT_TRUE(RunLoopUntil([&] { return ticks > before; }));
  EXPECT_GE(sinceChange.elapsed(), 990);
}

TEST_F(TimerTest, TheSameIntervalDoesNotRestartIt) {
  timer->Interval = 300;
  timer->Enabled = true;
  for (int i = 0; i < 8; ++i) {
    RunLoopFor(60);
    timer->Interval = 300;  // a restart each time would keep the tick from ever coming
  }
  EXPECT_GT(ticks, 0);
}

TEST_F(TimerTest, OneMillisecondTimerTicksHundredsOfTimesASecond) {
  timer->Interval = 1;
  timer->Enabled = true;
  RunLoopFor(1000);
  EXPECT_GE(ticks, 300);
}

TEST_F(TimerTest, TicksMissedWhileTheLoopWasBlockedComeBackEightAtATime) {
  timer->Interval = 1;
  timer->Enabled = true;
  ASSERT_TRUE(RunLoopUntil([&] { return ticks > 0; }));
  // No loop runs now: some twenty ticks fall due while the thread is blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ticks = 0;
  QCoreApplication::processEvents();  // one pass of the loop
  EXPECT_EQ(ticks, 8);
}

TEST_F(TimerTest, FailingTicksAreShownOncePerRunOfTheSameErrorAndTheTimerKeepsRunning) {
  // Per tick: the message it fails with, or nothing for a tick that succeeds.
  const std::vector<std::string> script = {"unplugged", "unplugged", "unplugged", "",
                                           "unplugged", "other",     "other",     "unplugged"};
  timer->Interval = 1;
  timer->OnTimer = TNotifyEvent("failing", [&](TObject*) {
    const std::string failure = ticks < static_cast<int>(script.size()) ? script[ticks] : "";
    ++ticks;
    if (!failure.empty()) throw Exception(AnsiString(failure));
  });
  timer->Enabled = true;
  ASSERT_TRUE(RunLoopUntil([&] { return ticks >= static_cast<int>(script.size()) + 2; }));
  EXPECT_EQ(boxes, (std::vector<std::string>{"unplugged", "unplugged", "other", "unplugged"}));
}

TEST_F(TimerTest, TicksGoOnInsideAModalBoxButTheBusyTimerIsNotReentered) {
  // The box "stays open" for 200 ms: a nested loop, as a real modal box runs.
  Automation().OnBox = [](BoxKind, const AnsiString&, const AnsiString&) { RunLoopFor(200); };
  TTimer other(nullptr);
  other.Interval = 1;
  int otherTicks = 0;
  int otherTicksDuringBox = 0;
  other.OnTimer = TNotifyEvent("other", [&](TObject*) { ++otherTicks; });
  int depth = 0;
  int deepest = 0;
  timer->Interval = 1;
  timer->OnTimer = TNotifyEvent("boxing", [&](TObject*) {
    ++ticks;
    ++depth;
    deepest = std::max(deepest, depth);
    const int before = otherTicks;
    if (ticks <= 2) Application->MessageBox("box", "caption");
    otherTicksDuringBox += otherTicks - before;
    --depth;
  });
  timer->Enabled = true;
  ASSERT_TRUE(RunLoopUntil([&] { return ticks >= 5; }));
  EXPECT_EQ(deepest, 1);
  EXPECT_GT(otherTicksDuringBox, 20);
}

TEST_F(TimerTest, HandlerMayDestroyItsOwnTimer) {
  timer->Interval = 1;
  timer->OnTimer = TNotifyEvent("destroying", [this](TObject*) {
    ++ticks;
    delete timer;
    timer = nullptr;
  });
  timer->Enabled = true;
  ASSERT_TRUE(RunLoopUntil([&] { return ticks > 0; }));
  RunLoopFor(20);
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, SleepsWhileItsSourceHasNoWorkAndWakesOnWake) {
  WorkSource source;
  timer->Interval = 1;
  timer->SleepWhileIdle(&source);
  timer->OnTimer = TNotifyEvent("consume", [&](TObject*) {
    ++ticks;
    --source.work;
  });
  timer->Enabled = true;
  RunLoopFor(100);
  EXPECT_EQ(ticks, 0);
  EXPECT_LE(source.asked, 1) << "a sleeping timer does not wake to ask";
  source.work = 5;
  RunLoopFor(30);
  EXPECT_EQ(ticks, 0) << "asleep until woken";
  source.Wake();
  ASSERT_TRUE(RunLoopUntil([&] { return ticks == 5; }));
  RunLoopFor(50);
  EXPECT_EQ(ticks, 5) << "back asleep once the work is done";
  source.work = 2;
  source.Wake();
  ASSERT_TRUE(RunLoopUntil([&] { return ticks == 7; }));
}

TEST_F(TimerTest, SourceDestroyedWhileTheTimerSleepsLeavesItTickingNormally) {
  auto* source = new WorkSource;
  timer->Interval = 1;
  timer->SleepWhileIdle(source);
  timer->Enabled = true;
  RunLoopFor(30);
  EXPECT_EQ(ticks, 0);
  delete source;
  ASSERT_TRUE(RunLoopUntil([&] { return ticks >= 5; }));
}

TEST_F(TimerTest, TimerDestroyedBeforeItsSourceIsForgotten) {
  WorkSource source;
  timer->SleepWhileIdle(&source);
  delete timer;
  timer = nullptr;
  source.Wake();  // must not reach the destroyed timer
  SUCCEED();
}

}  // namespace

// A batched 1 ms timer keeps the rate of ticks but runs them a frame's worth per wake-up: the
// ticks of one batch come without the event loop turning in between.
TEST_F(TimerTest, BatchedTimerKeepsTheRateAndRunsManyTicksPerWakeUp) {
  BatchSizes batches;
  timer->Interval = 1;
  timer->Batched = true;
  timer->OnTimer = TNotifyEvent("count", [&](TObject*) {
    ++ticks;
    batches.Tick();
  });
  timer->Enabled = true;
  QElapsedTimer clock;
  clock.start();
  RunLoopFor(1000);
  timer->Enabled = false;
  const double elapsed = static_cast<double>(clock.elapsed());
  EXPECT_GT(ticks, elapsed * 0.5);
  EXPECT_LE(ticks, elapsed + 2) << "no more ticks than the clock has milliseconds";
  EXPECT_GT(ticks, static_cast<int>(batches.sizes.size()) * 8)
      << ticks << " ticks in " << batches.sizes.size() << " batches";
}

// A batch stops at the first tick that would find nothing; the batched timer then sleeps until
// its source wakes it, and every unit of work is still taken one tick each.
TEST_F(TimerTest, BatchedTimerTakesOneUnitPerTickAndSleepsWhenTheWorkIsDone) {
  WorkSource source;
  BatchOn(source);
  timer->OnTimer = TNotifyEvent("consume", [&](TObject*) {
    ++ticks;
    --source.work;
  });
  timer->Enabled = true;
  source.work = 100;
  source.Wake();
  ASSERT_TRUE(RunLoopUntil([&] { return source.work == 0; }));
  EXPECT_EQ(ticks, 100);
  RunLoopFor(100);
  const int asked = source.asked;
  RunLoopFor(100);
  EXPECT_EQ(ticks, 100);
  EXPECT_EQ(source.asked, asked) << "asleep: the timer does not wake to ask";
}

// A batched timer that finds work frame after frame (a streaming display) wakes less often, at
// the same tick rate; woken after a sleep, it is back to short frames at once.
TEST_F(TimerTest, ABatchedTimerWakesLessOftenWhileItsWorkStreamsAndNotAfterASleep) {
  WorkSource source;
  BatchSizes batches;
  std::vector<int>& batchSizes = batches.sizes;
  BatchOn(source);
  timer->OnTimer = TNotifyEvent("consume", [&](TObject*) {
    ++ticks;
    --source.work;
    batches.Tick();
  });
  timer->Enabled = true;
  source.work = 1'000'000;
  source.Wake();
  QElapsedTimer clock;
  clock.start();
  RunLoopFor(1000);
  const double elapsed = static_cast<double>(clock.elapsed());
  EXPECT_GT(ticks, elapsed * 0.5);
  // 25 frames a second would be 25 batches; a late wake-up only merges batches.
  EXPECT_LE(batchSizes.size(), 16u) << ticks << " ticks";

  source.work = 0;
  ASSERT_TRUE(RunLoopUntil([&] { return !source.polled; })) << "asleep";
  batchSizes.clear();
  source.work = 1000;
  source.Wake();
  ASSERT_TRUE(RunLoopUntil([&] { return batchSizes.size() >= 2; }));
  EXPECT_EQ(batchSizes[0], 1) << "the tick after a wake comes at once";
  // A streaming frame would have run a hundred ticks; a short one runs about forty, more only
  // by as much as the wake-up came late.
  EXPECT_LT(batchSizes[1], 96);
}

// Awake at a frame or faster, a timer tells its source it asks it every frame; asleep, stopped,
// slower or gone, it tells it that it does not.
TEST_F(TimerTest, AnAwakeFrameRateTimerTellsItsSourceItPollsIt) {
  WorkSource source;
  BatchOn(source);
  timer->OnTimer = TNotifyEvent("consume", [&](TObject*) { --source.work; });
  EXPECT_FALSE(source.polled) << "disabled";
  source.work = 50;
  timer->Enabled = true;
  EXPECT_TRUE(source.polled);
  ASSERT_TRUE(RunLoopUntil([&] { return source.work == 0 && !source.polled; }))
      << "asleep once the work is done";
  source.work = 1;
  source.Wake();
  EXPECT_TRUE(source.polled);
  timer->Interval = 1000;
  EXPECT_FALSE(source.polled) << "a second between asks";
  timer->Interval = 1;
  EXPECT_TRUE(source.polled);
  timer->Enabled = false;
  EXPECT_FALSE(source.polled);
  timer->Enabled = true;
  EXPECT_TRUE(source.polled);
  delete timer;
  timer = nullptr;
  EXPECT_FALSE(source.polled);
}

// With a condition besides the source the timer sleeps while it is false, even with work waiting,
// and looks again when woken or after the user's input.
TEST_F(TimerTest, SleepsWhileItsConditionIsFalseAndLooksAgainAfterWakeOrInput) {
  WorkSource source;
  source.work = 1000;
  bool matters = false;
  timer->Interval = 1;
  timer->SleepWhileIdle(&source, [&] { return matters; });
  timer->Enabled = true;
  RunLoopFor(50);
  EXPECT_EQ(ticks, 0);
  const int asked = source.asked;
  RunLoopFor(50);
  EXPECT_EQ(source.asked, asked) << "asleep with work waiting";

  matters = true;
  source.Wake();
  ASSERT_TRUE(RunLoopUntil([&] { return ticks > 0; }));
  matters = false;
  RunLoopFor(30);
  const int stoppedAt = ticks;
  RunLoopFor(50);
  EXPECT_EQ(ticks, stoppedAt);

  // A click the condition depends on (no Wake): the timer looks again once the click is handled.
  QWidget widget;
  widget.resize(40, 40);
  widget.show();
  matters = true;
  QTest::mouseClick(&widget, Qt::LeftButton);
  ASSERT_TRUE(RunLoopUntil([&] { return ticks > stoppedAt; }));
}
