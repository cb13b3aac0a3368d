// Serial control bench over a pty pair: a 1 MiB burst received through the control (bytes lost,
// time, throughput against reading the pty directly), the same at the program's pace of one
// byte per 1 ms tick, a 1 MiB send, and the cost of an opening. Prints counts and ratios.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/PtyPair.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "serial/PortHolders.h"
#include "serial/TMSComm.h"

namespace {

// Every measurement function builds its own pty pair, and most add a Control on the slave end, so
// no state carries over from one measurement to the next. A repeatable byte pattern goes in at one
// end, what comes out at the other is collected in a string, and BytesLost compares the two by
// position. main repeats the burst and takes medians, runs the other measurements once, and turns
// the losses, but no timing, into the exit status.
constexpr std::size_t kBurst = 1 << 20;

// Byte i is i * 131 + i / 251 modulo 256, giving 0, 131, 6, 137 and so on. The quotient breaks the
// period of 256: index 0 gives 0 but index 256 gives 1, so a shifted block shows.
std::vector<std::uint8_t> Pattern(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return bytes;
}

// Bytes of expected missing from received: what did not come, plus what came altered.
std::size_t BytesLost(const std::vector<std::uint8_t>& expected, const std::string& received) {
  // Bytes are compared by position, so one dropped byte also counts against those after it: 0,
  // 131, 6, 137 received as 0, 6, 137 is one short plus two mismatches, 3 lost. Surplus received
  // bytes are not counted.
  std::size_t lost = expected.size() > received.size() ? expected.size() - received.size() : 0;
  const std::size_t common = std::min(expected.size(), received.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Where char is signed, 131 would read as -125 and never match without the cast.
    if (static_cast<std::uint8_t>(received[i]) != expected[i]) ++lost;
  }
  return lost;
}

struct Control {
  // Port 1 is linked to the slave before the port opens, and the handler is set by then too. The
  // handler captures this, so a Control must stay where it was built.
  explicit Control(const PtyPair& pty) {
    table.Link(1, pty.SlavePath());
    comm.InputLen = 1;
    comm.InBufferSize = 2048;
    comm.InputMode = 1;
    comm.RThreshold = 1;
    comm.OnComm = TNotifyEvent("MSComm1Comm", [this](TObject*) { ++notifications; });
    comm.CommPort = 1;
    comm.PortOpen = true;
  }
  // Declared before comm, so it is destroyed after it.
  PortTable table;
  TMSComm comm{nullptr};
  long notifications = 0;
};

struct BurstResult {
  double milliseconds;
  std::size_t lost;
  long notifications;
};

// The control reads as fast as the event loop turns, taking one byte per Input.
BurstResult BurstThroughControl() {
  PtyPair pty;
  Control control(pty);
  // The pattern and the reserved space are ready before the clock starts; the writer starts after
  // it, so the whole transfer is timed.
  const std::vector<std::uint8_t> expected = Pattern(kBurst);
  std::string received;
  received.reserve(kBurst);
  QElapsedTimer elapsed;
  elapsed.start();
  BackgroundWriter writer(pty.Master(), expected);
  // After two minutes the loop gives up, and the bytes still missing count as lost.
  while (received.size() < kBurst && elapsed.elapsed() < 120000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Empties the buffer on each turn; taking a single byte per turn would measure the event loop
    // instead.
    while (control.comm.InBufferCount > 0) {
      const TBytes byte = control.comm.Input;
      received.append(byte.begin(), byte.end());
    }
  }
  // Braced values are evaluated left to right, so the time is read before the comparison of 1 MiB
  // begins.
  return {static_cast<double>(elapsed.nsecsElapsed()) / 1e6, BytesLost(expected, received),
          control.notifications};
}

// The pty alone: the slave read directly in chunks as large as the control's buffer.
double BurstThroughPtyAlone() {
  PtyPair pty;
  const std::vector<std::uint8_t> expected = Pattern(kBurst);
  std::string received;
  received.reserve(kBurst);
  QElapsedTimer elapsed;
  elapsed.start();
  BackgroundWriter writer(pty.Master(), expected);
  char chunk[2048];
  while (received.size() < kBurst && elapsed.elapsed() < 120000) {
    pollfd ready{pty.Slave(), POLLIN, 0};
    // Waiting at most 20 ms lets the loop check its time limit even when nothing arrives.
    if (::poll(&ready, 1, 20) <= 0) continue;
    const ssize_t count = ::read(pty.Slave(), chunk, sizeof chunk);
    if (count > 0) received.append(chunk, static_cast<std::size_t>(count));
  }
  return static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
}

struct PacedResult {
  std::size_t received;
  std::size_t lost;
  // Written minus received is what was still between the writer and the reader.
  std::size_t written;
  long ticks;
  double seconds;
};

// The program's pace: a 1 ms timer sleeping on the control takes one byte per tick.
PacedResult PacedLikeTheProgram(int milliseconds) {
  PtyPair pty;
  Control control(pty);
  const std::vector<std::uint8_t> expected = Pattern(kBurst);
  std::string received;
  long ticks = 0;
  // Declared after control, which its handler and its idle source use, so the timer is destroyed
  // first.
  TTimer timer(nullptr);
  timer.Interval = 1;
  timer.OnTimer = TNotifyEvent("Timer1Timer", [&](TObject*) {
    // Ticks that find no byte count too, so bytes per tick can fall below 1.
    ++ticks;
    if (control.comm.InBufferCount > 0) {
      const TBytes byte = control.comm.Input;
      received.append(byte.begin(), byte.end());
    }
  });
  timer.SleepWhileIdle(&control.comm);
  BackgroundWriter writer(pty.Master(), expected);
  QElapsedTimer elapsed;
  elapsed.start();
  PumpFor(milliseconds);
  const std::size_t written = writer.Written();
  // The run ends long before 1 MiB has passed, so only the prefix that arrived is compared: 2900
  // bytes received are checked against the first 2900 of the pattern.
  const std::vector<std::uint8_t> sentSoFar(expected.begin(),
                                            expected.begin() + static_cast<long>(received.size()));
  return {received.size(), BytesLost(sentSoFar, received), written, ticks,
          static_cast<double>(elapsed.nsecsElapsed()) / 1e9};
}

struct SendResult {
  double milliseconds;
  std::size_t lost;
};

// 1 MiB handed to Output one byte at a time, read by the peer on its own thread.
SendResult SendThroughControl() {
  PtyPair pty;
  Control control(pty);
  const std::vector<std::uint8_t> bytes = Pattern(kBurst);
  std::string arrived;
  arrived.reserve(kBurst);
  // Shared with the reader thread. The string arrived belongs to that thread until join returns,
  // and only then is it compared.
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char chunk[4096];
    while (!stop && arrived.size() < kBurst) {
      pollfd ready{pty.Master(), POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t count = ::read(pty.Master(), chunk, sizeof chunk);
      if (count > 0) arrived.append(chunk, static_cast<std::size_t>(count));
    }
  });
  QElapsedTimer elapsed;
  elapsed.start();
  for (std::uint8_t byte : bytes) control.comm.Output = TBytes{byte};
  // An empty output buffer ends the wait, or 60 s pass. Closing the port is part of the measured
  // time.
  PumpUntil([&] { return control.comm.OutBufferCount == 0; }, 60000);
  control.comm.PortOpen = false;
  const double milliseconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
  // Gives the reader time to collect bytes still in the pty before it is told to stop.
  PumpFor(50);
  stop = true;
  reader.join();
  return {milliseconds, BytesLost(bytes, arrived)};
}

// Closing and opening again, as every change of a settings box does twice.
double OpenCloseMicroseconds(int cycles) {
  PtyPair pty;
  Control control(pty);
  QElapsedTimer elapsed;
  elapsed.start();
  // The Control starts with its port open, so each cycle closes first and leaves it open again.
  // cycles must be above zero for the division.
  for (int i = 0; i < cycles; ++i) {
    control.comm.PortOpen = false;
    control.comm.PortOpen = true;
  }
  return static_cast<double>(elapsed.nsecsElapsed()) / 1e3 / cycles;
}

// The /proc scan for a program holding the device without a lock, part of every opening.
double HolderScanMicroseconds(int scans) {
  PtyPair pty;
  QElapsedTimer elapsed;
  elapsed.start();
  for (int i = 0; i < scans; ++i) FindOtherHolder(pty.SlavePath());
  return static_cast<double>(elapsed.nsecsElapsed()) / 1e3 / scans;
}

// Sorts its own copy. Five values give index 2, the middle one; an even count gives the upper of
// the two middle ones. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  // Qt reads this at startup, so it comes before Initialize; the 0 keeps a platform already set in
  // the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  const double mebibyte = static_cast<double>(kBurst) / (1 << 20);

  std::vector<double> controlTimes, ptyTimes;
  std::size_t lost = 0;
  long notifications = 0;
  // Both kinds of burst run in each round, so a slow change in machine load touches both medians.
  // Losses add up over the rounds, while notifications keeps the last round's count.
  for (int run = 0; run < 5; ++run) {
    const BurstResult burst = BurstThroughControl();
    controlTimes.push_back(burst.milliseconds);
    lost += burst.lost;
    notifications = burst.notifications;
    ptyTimes.push_back(BurstThroughPtyAlone());
  }
  const double controlMs = Median(controlTimes);
  const double ptyMs = Median(ptyTimes);
  std::printf("1 MiB burst through the control (InBufferSize 2048, one byte per Input), 5 runs:\n");
  std::printf("  bytes lost: %zu (must be 0)\n", lost);
  std::printf("  median time: %.0f ms, %.1f MiB/s; OnComm notifications in the last run: %ld\n",
              controlMs, mebibyte / (controlMs / 1000), notifications);
  std::printf("  the pty read directly: %.0f ms, %.1f MiB/s; control / pty throughput: %.2f\n",
              ptyMs, mebibyte / (ptyMs / 1000), ptyMs / controlMs);

  const PacedResult paced = PacedLikeTheProgram(3000);
  std::printf("Program's pace (1 ms timer, one byte per tick) for %.1f s with a 1 MiB writer:\n",
              paced.seconds);
  std::printf("  bytes received: %zu, lost: %zu (must be 0); ticks: %ld; bytes per tick: %.3f\n",
              paced.received, paced.lost, paced.ticks,
              paced.ticks > 0 ? static_cast<double>(paced.received) / paced.ticks : 0.0);
  std::printf("  writer held back: %zu of %zu bytes written, %zu ahead of the reader\n",
              paced.written, kBurst, paced.written - paced.received);

  const SendResult send = SendThroughControl();
  std::printf("1 MiB sent one byte per Output: %.0f ms, %.1f MiB/s, bytes lost: %zu\n",
              send.milliseconds, mebibyte / (send.milliseconds / 1000), send.lost);

  const double cycle = OpenCloseMicroseconds(50);
  const double scan = HolderScanMicroseconds(50);
  std::printf("Close and open again: %.0f us per cycle, of which the /proc scan %.0f us (%.2f)\n",
              cycle, scan, scan / cycle);
  // A loss in any of the three transfers gives exit status 1.
  return lost == 0 && paced.lost == 0 && send.lost == 0 ? 0 : 1;
}
