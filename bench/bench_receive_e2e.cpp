// End-to-end receive bench: the real window over the real serial control on a pseudo-terminal.
// Reports counts and ratios that hold on a noisy machine:
//   - bytes shown per second with data waiting, against the 1000 a 1 ms poll allows
//   - bytes lost (must be 0)
//   - CPU % of one core while idle with the port open, and while showing 1000 bytes per second
//   - receive tick cost at about 4000 display rows against 10 rows, text and one-line hex
//   - start-up to the window shown, and anonymous memory
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fixtures/FakeComm.h"
#include "fixtures/ProcessStatus.h"
#include "fixtures/PtyPair.h"
#include "platform/Automation.h"
#include "ui/TerminalState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Printable(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>('!' + i % 90);
  return bytes;
}

int Shown() {
  return AnsiString(Form1->DISPLAY->Text).Length();
}

// Runs the real event loop (sleeping while nothing happens) until done() or timeoutMs pass.
template <class Done>
void RunLoopUntil(Done done, int timeoutMs, int checkEveryMs = 500) {
  QEventLoop loop;
  QTimer check;
  const auto start = Clock::now();
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || SecondsSince(start) * 1000 > timeoutMs) loop.quit();
  });
  check.start(checkEveryMs);  // rare by default, so the check itself adds no load
  loop.exec();
}

// Writes one byte per millisecond, on an absolute schedule, from its own thread.
void PacedWrite(int master, const std::string& bytes) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (char byte : bytes) {
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    while (write(master, &byte, 1) != 1)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void RealWindowFigures(bool pacedOnly) {
  PortTable table;
  PtyPair pty;
  table.Link(1, pty.SlavePath());

  const auto startUp = Clock::now();
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  Form1->Show();
  QApplication::processEvents();
  std::printf("start-up to the window shown (in process): %.1f ms\n", SecondsSince(startUp) * 1e3);
  std::printf("anonymous memory after start-up: %.1f MB\n", StatusKilobytes("RssAnon:") / 1024.0);
  if (!Form1->MSComm1->PortOpen) {
    std::printf("the port did not open\n");
    return;
  }
  Form1->T_AutoClear->Checked = false;

  double cpu = CpuSeconds();
  auto wall = Clock::now();
  if (!pacedOnly) RunLoopUntil([] { return false; }, 10000);
  std::printf("idle CPU with the port open: %.3f %% of a core\n",
              (CpuSeconds() - cpu) / SecondsSince(wall) * 100);

  const std::string waiting = Printable(pacedOnly ? 0 : 5000);
  if (!pacedOnly) {
    BackgroundWriter writer(pty.Master(),
                            std::vector<std::uint8_t>(waiting.begin(), waiting.end()));
    RunLoopUntil([] { return Shown() > 0; }, 5000, 1);
    const auto first = Clock::now();
    const int firstShown = Shown();
    // Ticks run in batches, a frame's worth at a time (up to 100 ms of them): the rate is taken
    // up to a batch that still had bytes waiting for all its ticks, as the last one has not.
    const int measured = static_cast<int>(waiting.size()) - 500;
    RunLoopUntil([&] { return Shown() >= measured; }, 30000, 1);
    const double seconds = SecondsSince(first);
    const int shown = Shown() - firstShown;
    std::printf("bytes shown per second with data waiting: %.0f (%.3f of the 1000 asked)\n",
                shown / seconds, shown / seconds / 1000);
    RunLoopUntil([&] { return Shown() >= static_cast<int>(waiting.size()); }, 30000, 1);
    const std::string area = AnsiString(Form1->DISPLAY->Text).Bytes();
    std::printf(
        "bytes lost of %zu: %zd (area matches: %s)\n", waiting.size(),
        static_cast<std::ptrdiff_t>(waiting.size()) - static_cast<std::ptrdiff_t>(area.size()),
        area == waiting ? "yes" : "NO");
  }

  Form1->DISPLAY->Clear();
  const std::string paced = Printable(10000);
  cpu = CpuSeconds();
  wall = Clock::now();
  // The peer is a process of its own, so its CPU time is not counted as ours.
  const pid_t peer = fork();
  if (peer == 0) {
    PacedWrite(pty.Master(), paced);
    _exit(0);
  }
  RunLoopUntil([&] { return Shown() >= static_cast<int>(paced.size()); }, 30000);
  waitpid(peer, nullptr, 0);
  const double pacedSeconds = SecondsSince(wall);
  std::printf("CPU while showing 1000 bytes per second: %.2f %% of a core (%.1f s, %s)\n",
              (CpuSeconds() - cpu) / pacedSeconds * 100, pacedSeconds,
              AnsiString(Form1->DISPLAY->Text).Bytes() == paced ? "all bytes shown" : "BYTES LOST");

  delete Form2;
  Form2 = nullptr;
  delete Form1;
  Form1 = nullptr;
}

// Receive ticks with a byte always waiting, over the recording stand-in, the area at `rows`.
double TickMicroseconds(int mode, int rows) {
  FakeComm* comm = nullptr;
  TForm1::MakeComm = [&](TComponent* owner) { return comm = new FakeComm(owner); };
  Terminal = TerminalState{};
  Application->CreateForm(Form1);
  Form1->Show();
  Form1->T_AutoClear->Checked = false;
  if (mode == 1) {
    Form1->T_TypeSet->Checked = true;
    std::string line;
    while (true) {
      for (int i = 0; i < 100; ++i) line += "0A  ";
      Form1->DISPLAY->Text = AnsiString::FromBytes(line);
      if (Form1->DISPLAY->Lines->Count() >= rows) break;
    }
  } else {
    std::string text;
    for (int row = 1; row < rows; ++row) text += "row\r\n";
    Form1->DISPLAY->Text = AnsiString::FromBytes(text);
  }
  PumpFor(100);  // the view takes in the filled area before the timing starts
  const int ticks = 2000;
  comm->Receive(std::string(ticks, 'x'));
  const auto start = Clock::now();
  for (int tick = 0; tick < ticks; ++tick) {
    Form1->Timer1Timer(Form1->Timer1);
    if (tick % 16 == 15) QApplication::processEvents();  // one view update per frame
  }
  QApplication::processEvents();
  const double microseconds = SecondsSince(start) * 1e6 / ticks;
  delete Form1;
  Form1 = nullptr;
  return microseconds;
}

}  // namespace

int main(int argc, char** argv) {
  // "paced": only the 1000 bytes per second run; "ticks": only the tick costs (for profiling).
  const std::string only = argc > 1 ? argv[1] : "";
  const bool pacedOnly = only == "paced";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  Automation().OnBox = [](BoxKind, const AnsiString& text, const AnsiString& caption) {
    std::printf("box: %s (%s)\n", text.ToUtf8().c_str(), caption.ToUtf8().c_str());
  };
  if (only != "ticks") RealWindowFigures(pacedOnly);
  if (pacedOnly) return 0;
  if (only == "ticks") {
    for (int i = 0; i < 20; ++i) TickMicroseconds(0, 4000);  // long enough to profile
  }
  for (int mode : {0, 1}) {
    const double small = TickMicroseconds(mode, 10);
    const double large = TickMicroseconds(mode, 4000);
    std::printf("%s tick: %.1f us at 10 rows, %.1f us at ~4000 rows, ratio %.2f\n",
                mode == 0 ? "text" : "one-line hex", small, large, large / small);
  }
  return 0;
}
