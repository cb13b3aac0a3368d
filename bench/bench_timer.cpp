// Timer bench: ticks a second delivered by a 1 ms TTimer against the 1000 asked (with a bare
// Qt precise timer beside it for comparison), and the CPU a timer costs while the program is
// idle: a 1 ms TTimer sleeping on an idle source, against a bare 1 ms TTimer and a bare Qt timer.
// Prints ratios and percentages of one core; run it on the offscreen platform.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/Forms.h"
#include "platform/Timer.h"

namespace {

constexpr int kRunMs = 3000;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Measure {
  double ticksPerSecond;
  double cpuPercent;  // of one core
};

// Runs the event loop for kRunMs with start() having armed the ticker under test.
Measure Run(const std::function<void()>& start, const std::function<void()>& stop,
            const long& ticks) {
  start();
  QEventLoop loop;
  QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
  QElapsedTimer wall;
  const long ticksBefore = ticks;
  const double cpuBefore = CpuSeconds();
  wall.start();
  loop.exec();
  const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds() - cpuBefore;
  stop();
  return {static_cast<double>(ticks - ticksBefore) / seconds, 100.0 * cpu / seconds};
}

class IdleSource : public TIdleSource {
 public:
  bool HasWork() const override { return false; }
};

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  long ticks = 0;

  TTimer timer(nullptr);
  timer.Enabled = false;
  timer.Interval = 1;
  timer.OnTimer = TNotifyEvent("count", [&ticks](TObject*) { ++ticks; });
  const Measure precise = Run([&] { timer.Enabled = true; }, [&] { timer.Enabled = false; }, ticks);

  QTimer bare;
  bare.setTimerType(Qt::PreciseTimer);
  bare.setInterval(1);
  QObject::connect(&bare, &QTimer::timeout, [&ticks] { ++ticks; });
  const Measure qt = Run([&] { bare.start(); }, [&] { bare.stop(); }, ticks);

  IdleSource idle;
  timer.SleepWhileIdle(&idle);
  const Measure sleeping =
      Run([&] { timer.Enabled = true; }, [&] { timer.Enabled = false; }, ticks);

  std::printf("1 ms TTimer:            %7.1f ticks/s, ratio to 1000 asked %.3f, CPU %.2f %%\n",
              precise.ticksPerSecond, precise.ticksPerSecond / 1000.0, precise.cpuPercent);
  std::printf("1 ms Qt PreciseTimer:   %7.1f ticks/s, ratio to 1000 asked %.3f, CPU %.2f %%\n",
              qt.ticksPerSecond, qt.ticksPerSecond / 1000.0, qt.cpuPercent);
  std::printf("1 ms TTimer, idle source (sleeping): %.1f ticks/s, CPU %.3f %% of a core\n",
              sleeping.ticksPerSecond, sleeping.cpuPercent);
  std::printf("idle CPU, sleeping timer / bare 1 ms TTimer: %.4f\n",
              precise.cpuPercent > 0 ? sleeping.cpuPercent / precise.cpuPercent : 0.0);
  return 0;
}
