// Transmit benchmark: the real main window and event loop, over a counting stand-in for the serial
// control and over the real control on a pseudo-terminal. Reports ratios that hold on a busy
// machine: file-sending bytes per second against the 1000 a 1 ms tick allows, the time of a
// manual send of 1 MiB against one of 64 KiB (linear is 16), and the share of one core that
// periodic sending at 1 ms takes, next to the same window idle.
#include <stdlib.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "fixtures/PtyPair.h"
#include "platform/Automation.h"
#include "platform/Forms.h"
#include "ui/TerminalState.h"
#include "ui/Unit1.h"

namespace {

// Takes every byte and counts it; the port opens and closes without a device.
class CountingComm : public TMSComm {
 public:
  using TMSComm::TMSComm;
  static inline std::size_t bytes = 0;

 protected:
  bool GetPortOpen() const override { return open_; }
  void SetPortOpen(bool open) override { open_ = open; }
  void SetOutput(const TBytes& output) override { bytes += output.size(); }

 private:
  bool open_ = false;
};

// COM1 linked to a pty slave in a private port table; what reaches the master is counted.
class PtyPeer {
 public:
  PtyPeer() : notifier_(pty_.Master(), QSocketNotifier::Read) {
    table_.Link(1, pty_.SlavePath());
    QObject::connect(&notifier_, &QSocketNotifier::activated,
                     [this] { bytes += pty_.ReadAvailable().size(); });
  }
  std::size_t bytes = 0;

 private:
  PortTable table_;
  PtyPair pty_;
  QSocketNotifier notifier_;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the real event loop until done() holds (checked every 10 ms) or limitMs pass.
void RunLoop(const std::function<bool()>& done, int limitMs) {
  QEventLoop loop;
  QTimer check;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || clock.elapsed() >= limitMs) loop.quit();
  });
  check.start(10);
  loop.exec();
}

enum class Control { Counting, Pty };

// The main window built as at start, shown, with message boxes and the open dialog automated.
class Window {
 public:
  Window(Control control, const std::string& fileToOpen = "") {
    Terminal = TerminalState{};
    if (control == Control::Counting) {
      TForm1::MakeComm = [](TComponent* owner) { return new CountingComm(owner); };
    } else {
      TForm1::MakeComm = [](TComponent* owner) { return new TMSComm(owner); };
    }
    Automation().OnBox = [](BoxKind, const AnsiString& text, const AnsiString&) {
      std::fprintf(stderr, "box: %s\n", text.ToUtf8().c_str());
    };
    Automation().OnFileDialog = [fileToOpen](bool, const TFileName&) {
      return std::optional<TFileName>(fileToOpen);
    };
    Application->CreateForm(Form1);
    form = Form1;
    form->Show();
    if (control == Control::Pty) {  // so the line is not what limits the rate
      form->U_Bond->ItemIndex = 12;
      form->U_BondChange(form->U_Bond);
    }
    QCoreApplication::processEvents();
  }
  ~Window() {
    delete Form1;
    Form1 = nullptr;
    Automation() = ModalAutomation{};
  }
  TForm1* form;
};

std::size_t SentBytes(Control control, const PtyPeer* peer) {
  return control == Control::Counting ? CountingComm::bytes : peer->bytes;
}

// A file of count bytes without line breaks, sent at 1 ms: bytes per second.
double FileSendRate(Control control, int count) {
  const std::string path = (std::filesystem::temp_directory_path() / "trellan-bench.txt").string();
  std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(count), 'x');
  std::unique_ptr<PtyPeer> peer;
  if (control == Control::Pty) peer = std::make_unique<PtyPeer>();
  Window window(control, path);
  window.form->Open_FilseClick(window.form->Open_Filse);
  CountingComm::bytes = 0;
  QElapsedTimer clock;
  clock.start();
  window.form->Send_FilesClick(window.form->Send_Files);
  RunLoop([] { return !Terminal.FileSending; }, 60000);
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  if (peer) RunLoop([&] { return peer->bytes >= static_cast<std::size_t>(count); }, 5000);
  const std::size_t sent = SentBytes(control, peer.get());
  if (sent != static_cast<std::size_t>(count)) {
    std::fprintf(stderr, "file send: %zu of %d bytes arrived\n", sent, count);
  }
  std::filesystem::remove(path);
  return count / seconds;
}

struct ManualSend {
  double handlerSeconds;  // best of the runs: the least disturbed by other work
  double catchUpSeconds;  // the event loop's work afterwards (repaints), worst of the runs
};

// One manual send of count bytes in the shown window. Between runs the loop settles, so the
// area's own drawing of its text is not counted; the catch-up after each send would show a
// repaint or re-layout per byte.
ManualSend ManualSendTime(int count, int runs) {
  Window window(Control::Counting);
  window.form->Send_Box->Text =
      AnsiString::FromBytes(std::string(static_cast<std::size_t>(count), 'x'));
  ManualSend result{1e9, 0};
  for (int run = 0; run < runs; ++run) {
    RunLoop([] { return false; }, 20);
    QElapsedTimer clock;
    clock.start();
    window.form->Send_ButtonClick(window.form->Send_Button);
    result.handlerSeconds =
        std::min(result.handlerSeconds, static_cast<double>(clock.nsecsElapsed()) / 1e9);
    clock.restart();
    QCoreApplication::processEvents();
    result.catchUpSeconds =
        std::max(result.catchUpSeconds, static_cast<double>(clock.nsecsElapsed()) / 1e9);
  }
  return result;
}

struct Load {
  double coreShare;
  double sendsPerSecond;
};

// Runs the window for the given time, periodic sending at 1 ms or idle; share of one core used.
Load PeriodicLoad(Control control, bool periodic, int milliseconds) {
  std::unique_ptr<PtyPeer> peer;
  if (control == Control::Pty) peer = std::make_unique<PtyPeer>();
  Window window(control);
  window.form->Send_Box->Text = "A";
  window.form->AutoSend_Time->Text = "1";
  RunLoop([] { return false; }, 200);  // settle
  CountingComm::bytes = 0;
  if (peer) peer->bytes = 0;
  if (periodic) window.form->Auto_Send->Checked = true;
  const double cpuBefore = CpuSeconds();
  QElapsedTimer clock;
  clock.start();
  RunLoop([] { return false; }, milliseconds);
  const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds() - cpuBefore;
  window.form->Auto_Send->Checked = false;
  return {cpu / wall, SentBytes(control, peer.get()) / wall};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  (void)argc;
  (void)argv;
  Application->Initialize();

  std::printf("File sending at 1 ms (3000 bytes):\n");
  for (Control control : {Control::Counting, Control::Pty}) {
    const double rate = FileSendRate(control, 3000);
    std::printf("  %-16s %7.1f bytes/s  = %.3f of the 1000 a 1 ms tick allows\n",
                control == Control::Counting ? "counting control" : "pty control", rate,
                rate / 1000.0);
  }

  const ManualSend small = ManualSendTime(64 * 1024, 40);
  const ManualSend large = ManualSendTime(1024 * 1024, 10);
  std::printf("Manual send: 64 KiB %.1f ms, 1 MiB %.1f ms, ratio %.2f (linear: 16)\n",
              small.handlerSeconds * 1e3, large.handlerSeconds * 1e3,
              large.handlerSeconds / small.handlerSeconds);
  std::printf(
      "  event loop afterwards: 64 KiB %.2f ms, 1 MiB %.2f ms (per-byte repaints would grow)\n",
      small.catchUpSeconds * 1e3, large.catchUpSeconds * 1e3);

  std::printf("Periodic sending at 1 ms, 3 s (share of one core):\n");
  for (Control control : {Control::Counting, Control::Pty}) {
    const Load idle = PeriodicLoad(control, false, 3000);
    const Load busy = PeriodicLoad(control, true, 3000);
    std::printf("  %-16s idle %5.1f %%, sending %5.1f %% at %.0f sends/s (%.3f of 1000)\n",
                control == Control::Counting ? "counting control" : "pty control",
                idle.coreShare * 100, busy.coreShare * 100, busy.sendsPerSecond,
                busy.sendsPerSecond / 1000.0);
  }
  return 0;
}
