// Display cost bench: the real window on a pseudo-terminal, each run a process of its own (on its
// own Xvfb server when Xvfb is installed, else on the offscreen platform), measured side by side
// in one run with the floor programs it is compared with:
//   - notifier floor: a bare Qt program reading the same stream through a socket notifier;
//   - timer floor: the same plus a 1 ms timer taking one byte per tick;
//   - bare window: a Qt Widgets window of the same size with a text area, combo boxes, buttons.
// Reports, as % of a core, wake-ups a second and ratios:
//   - CPU and wake-ups at 1000 B/s in text, hex and GBK display (GBK also while its 2000
//     different characters are drawn for the first time);
//   - wake-ups while idle with the port open: display running or paused, bytes waiting or not;
//   - start-up to the window mapped against the bare window (median of several starts);
//   - anonymous memory during a soak of mixed ASCII, GBK and binary bytes at 950 B/s;
//   - resident memory of a full (4 MiB) send area and receive area against its bytes.
// Usage: bench_display_cost [soak-seconds]   (default 40; 3600 for the hour-long soak)
//        bench_display_cost soak [seconds]
//        bench_display_cost startup [starts]
//        bench_display_cost idle
//        bench_display_cost stream <text|hex|gbk> [seconds] [packet bytes] [paused]   (profiling)
// CPU time and context switches (voluntary and involuntary, every thread, the dead included) come
// from the program's own getrusage, which it writes when asked by SIGUSR1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/EndOnSignals.h"
#include "app/Startup.h"
#include "fixtures/ProcessStatus.h"
#include "fixtures/PtyPair.h"
#include "platform/Automation.h"
#include "platform/internal/CaretBlink.h"
#include "platform/internal/GlyphCacheBound.h"
#include "ui/TerminalState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// ---- In the measured program -------------------------------------------------------------------

// Writes "usage <cpu microseconds> <context switches> <glyph cache releases>" to stdout;
// async-signal-safe.
void ReportUsage(int) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  const long long switches = usage.ru_nvcsw + usage.ru_nivcsw;
  char line[96] = "usage ";
  std::size_t at = 6;
  const long long releases = GlyphCacheBound::Current().releases;
  for (long long value : {cpu, switches, releases}) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) line[at++] = digits[--count];
    line[at++] = ' ';
  }
  line[at - 1] = '\n';
  ssize_t ignored = write(STDOUT_FILENO, line, at);
  (void)ignored;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Says "mapped <monotonic time>" when the first window is exposed on the screen.
class MapWatch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Expose && !said_) {
      auto* window = qobject_cast<QWindow*>(object);
      if (window && window->isExposed()) {
        said_ = true;
        char line[64];
        std::snprintf(line, sizeof line, "mapped %.6f", Now());
        Say(line);
      }
    }
    return false;
  }

 private:
  bool said_ = false;
};

void RunLoopFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// The text of a full area: lines of 78 printable characters, some of them GBK pairs, or (one
// line) the same without line breaks, as a file of values in one line.
std::string FullAreaText(bool oneLine) {
  std::string text;
  const std::size_t capacity = static_cast<std::size_t>(TMemo::Capacity());
  for (int line = 0; text.size() + 80 <= capacity; ++line) {
    for (int i = 0; i < 78; i += 2) {
      if ((line + i) % 10 == 0) {
        text += "\xB0\xA1";
      } else {
        text += static_cast<char>('a' + (line + i) % 26);
        text += ' ';
      }
    }
    text += oneLine ? "  " : "\r\n";
  }
  return text;
}

// The real window: "window <text|hex> <running|paused> [auto-clear off]", or
// "full <send|receive>".
int RunWindow(int argc, char** argv) {
  const std::string kind = argv[1];
  const std::string option = argc > 2 ? argv[2] : "";
  Application->Initialize();
  LookAheadAtTheFirstPort();  // as the program does
  EndOnSignals();             // SIGTERM closes the window, as it does the program's
  MapWatch watch;
  qApp->installEventFilter(&watch);
  Automation().OnBox = [](BoxKind, const AnsiString& text, const AnsiString&) {
    Say("box " + text.ToUtf8());
  };
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  if (kind == "full") {
    Form1->Show();
    RunLoopFor(300);
    const long before = StatusKilobytes("VmRSS:");
    const std::string text = FullAreaText(argc > 3 && std::string(argv[3]) == "one-line");
    TMemo* area = option == "send" ? Form1->Send_Box : Form1->DISPLAY;
    area->Text = AnsiString::FromBytes(text);
    RunLoopFor(1000);  // the view takes the text in, and paints
    const long after = StatusKilobytes("VmRSS:");
    char line[128];
    std::snprintf(line, sizeof line, "full %zu %ld %ld", text.size(), (after - before) * 1024,
                  StatusKilobytes("VmHWM:") * 1024);
    Say(line);
    return 0;
  }
  if (option == "hex") Form1->T_TypeSet->Checked = true;
  if (argc > 3 && std::string(argv[3]) == "paused") Form1->T_StopClick(Form1->T_Stop);
  if (argc > 4 && std::string(argv[4]) == "off") Form1->T_AutoClear->Checked = false;
  signal(SIGUSR1, ReportUsage);
  Say(Form1->MSComm1->PortOpen ? "ready" : "port-closed");
  Application->Run();
  delete Form2;
  delete Form1;  // the port closes, and its lock file goes
  return 0;
}

int RunBareWindow() {
  int argc = 1;
  char name[] = "bare";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  MapWatch watch;
  app.installEventFilter(&watch);
  QWidget window;
  window.resize(691, 428);
  auto* text = new QPlainTextEdit(&window);
  text->setGeometry(129, 0, 562, 324);
  for (int i = 0; i < 5; ++i) {
    auto* box = new QComboBox(&window);
    for (int item = 0; item < 16; ++item) box->addItem(QString("COM%1").arg(item + 1));
    box->setGeometry(48, 8 + 24 * i, 73, 21);
  }
  for (int i = 0; i < 8; ++i) {
    auto* button = new QPushButton(QString("Button %1").arg(i), &window);
    button->setGeometry(8 + 80 * i, 330, 75, 25);
  }
  window.show();
  signal(SIGUSR1, ReportUsage);
  return app.exec();
}

// The floors: "notifier <device>" reads the stream as it comes; "timer <device>" also takes one
// byte per 1 ms tick from what it read.
int RunFloor(const std::string& kind, const char* device) {
  int argc = 1;
  char name[] = "floor";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 1;
  termios raw{};
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  QByteArray received;
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, count);
  });
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  std::size_t shown = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (received.isEmpty()) return;
    received.remove(0, 1);
    ++shown;
  });
  if (kind == "timer") tick.start(1);
  signal(SIGUSR1, ReportUsage);
  Say("ready");
  return app.exec();
}

// ---- In the bench -------------------------------------------------------------------------------

struct Usage {
  double cpuSeconds = 0;
  long long switches = 0;
  long long glyphReleases = 0;
};

// A measured program, started by exec of this bench, on its own X server when there is Xvfb.
class Program {
 public:
  explicit Program(std::vector<std::string> arguments) {
    StartDisplay();
    int pipe_[2];
    if (pipe(pipe_) != 0) std::abort();
    started_ = Now();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_[1], STDOUT_FILENO);
      close(pipe_[0]);
      close(pipe_[1]);
      if (!display_.empty()) {
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
      } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
      }
      std::vector<char*> argv;
      static char self[] = "bench_display_cost";
      argv.push_back(self);
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      // TRELLAN_BENCH_WRAP runs the measured program under a tool, e.g. heaptrack.
      if (const char* wrap = getenv("TRELLAN_BENCH_WRAP"); wrap && arguments[0] == "window") {
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) {
          std::vector<char*> wrapped{const_cast<char*>(wrap), self};
          wrapped.insert(wrapped.end(), argv.begin() + 1, argv.end());
          execvp(wrap, wrapped.data());
        }
      }
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(pipe_[1]);
    out_ = pipe_[0];
  }
  ~Program() {
    // Ended as a user ends it, so that a window closes its port and takes its lock file with it:
    // a killed one leaves a stale lock, which the next window on a pty of that number must clear
    // first (about 1.3 ms of its start-up here).
    kill(pid_, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
      ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  // The rest of the next line that starts with prefix (others are passed on); none after
  // timeoutSeconds or when the program ended.
  std::optional<std::string> Expect(const std::string& prefix, double timeoutSeconds = 20) {
    const double end = Now() + timeoutSeconds;
    while (Now() < end) {
      const std::size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        if (line.rfind("mapped ", 0) != 0) std::printf("  (%s)\n", line.c_str());
        continue;
      }
      pollfd readable{out_, POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t count = read(out_, buffer, sizeof buffer);
      if (count <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(count));
    }
    return std::nullopt;
  }

  Usage Sample() {
    kill(pid_, SIGUSR1);
    const std::string line = Expect("usage ", 5).value_or("");
    Usage usage;
    long long cpu = 0;
    std::sscanf(line.c_str(), "%lld %lld %lld", &cpu, &usage.switches, &usage.glyphReleases);
    usage.cpuSeconds = static_cast<double>(cpu) / 1e6;
    return usage;
  }

  double Started() const { return started_; }
  pid_t Pid() const { return pid_; }

  long AnonymousKilobytes() const { return StatusKilobytes("RssAnon:", std::to_string(pid_)); }

 private:
  void StartDisplay() {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    int pipe_[2];
    if (pipe(pipe_) != 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(pipe_[0]);
      const std::string fd = std::to_string(pipe_[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_[1]);
    char number[16] = {};
    pollfd readable{pipe_[0], POLLIN, 0};
    if (poll(&readable, 1, 10000) > 0 && read(pipe_[0], number, sizeof number - 1) > 0) {
      display_ = std::string(":") + std::to_string(std::atoi(number));
    }
    close(pipe_[0]);
  }

  pid_t pid_ = -1;
  pid_t xvfb_ = -1;
  int out_ = -1;
  double started_ = 0;
  std::string pending_;
  std::string display_;
};

// Feeds a pty master at a steady rate on an absolute schedule, from its own thread, packet bytes
// at a time: 1 as a line whose every byte reaches the program on its own, 16 as a USB adapter
// hands them over (a packet every 16 ms at 1000 B/s). Counts the writes the pty refused (a device
// cannot wait: there must be none).
class PacedWriter {
 public:
  PacedWriter(int master, std::string stream, int bytesPerSecond, int packet = 1)
      : master_(master),
        stream_(std::move(stream)),
        packet_(static_cast<std::size_t>(packet)),
        period_(1e9 * packet / bytesPerSecond) {
    thread_ = std::thread([this] { Run(); });
  }
  ~PacedWriter() {
    stop_ = true;
    thread_.join();
  }
  long Refused() const { return refused_; }

 private:
  void Run() {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::string packet;
    for (std::size_t i = 0; !stop_;) {
      const long long nanoseconds = next.tv_nsec + static_cast<long long>(period_);
      next.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
      next.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      packet.clear();
      for (std::size_t k = 0; k < packet_; ++k) packet += stream_[i++ % stream_.size()];
      if (write(master_, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
        ++refused_;
      }
    }
  }
  int master_;
  std::string stream_;
  std::size_t packet_;
  double period_;
  std::atomic<bool> stop_{false};
  std::atomic<long> refused_{0};
  std::thread thread_;
};

std::string Printable() {
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(i % 97 == 96 ? '\n' : '!' + i % 90);
  return bytes;
}

std::string GbkText() {
  std::string bytes;
  for (int i = 0; i < 2000; ++i) {
    bytes += static_cast<char>(0xB0 + i % 0x30);
    bytes += static_cast<char>(0xA1 + i % 0x5E);
    if (i % 40 == 39) bytes += "\r\n";
  }
  return bytes;
}

// ASCII lines, GBK pairs and binary frames, as a board's log with binary frames in it: 4 MiB
// that do not repeat within an hour at 950 B/s, the frames' bytes from a pseudo-random sequence.
std::string Mixed() {
  std::string bytes;
  std::uint32_t random = 12345;
  auto next = [&random] {
    random = random * 1664525u + 1013904223u;
    return static_cast<char>(random >> 24);
  };
  for (int round = 0; bytes.size() < (4u << 20); ++round) {
    bytes += "temp=" + std::to_string(20 + round % 7) + " ok\r\n";
    for (int i = 0; i < 12; ++i) {
      bytes += static_cast<char>(0xB0 + (round + i) % 0x30);
      bytes += static_cast<char>(0xA1 + (round * 7 + i) % 0x5E);
    }
    bytes += "\r\n";
    for (int i = 0; i < 24; ++i) bytes += next();
    bytes += "\n";
  }
  return bytes;
}

struct Rate {
  double cpuPercent = 0;
  double wakeups = 0;
};

Rate Measure(Program& program, double seconds) {
  const Usage first = program.Sample();
  const double start = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const Usage last = program.Sample();
  const double elapsed = Now() - start;
  // The sample itself is one wake-up.
  return {(last.cpuSeconds - first.cpuSeconds) / elapsed * 100,
          static_cast<double>(last.switches - first.switches - 1) / elapsed};
}

constexpr double kWarmUpSeconds = 1.5;
constexpr double kMeasureSeconds = 6;

// CPU and wake-ups of a program started with arguments (the device's path appended for floors)
// while a paced writer feeds its pty, measured over `windows` measuring spans one after another.
std::vector<Rate> Streaming(std::vector<std::string> arguments, const std::string& stream,
                            bool floor, int packet, int windows = 1) {
  PtyPair pty;
  PortTable table;
  table.Link(1, pty.SlavePath());
  if (floor) arguments.push_back(pty.SlavePath());
  Program program(arguments);
  if (!program.Expect("ready")) {
    std::printf("  %s did not start with the port open\n", arguments[0].c_str());
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
  PacedWriter writer(pty.Master(), stream, 1000, packet);
  std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
  std::vector<Rate> rates;
  for (int i = 0; i < windows; ++i) rates.push_back(Measure(program, kMeasureSeconds));
  if (writer.Refused() > 0) std::printf("  the pty refused %ld writes\n", writer.Refused());
  return rates;
}

// Wake-ups while nothing is shown: the window with the port open, bytes waiting or not, measured
// once the text caret has stopped blinking (as it does a while after the last key or mouse input).
constexpr double kCaretRestSeconds = kCaretRestMilliseconds / 1000.0 + 1;

Rate Idle(const std::string& display, int waitingBytes) {
  PtyPair pty;
  PortTable table;
  table.Link(1, pty.SlavePath());
  Program program({"window", "text", display});
  program.Expect("ready");
  std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
  if (waitingBytes > 0) {
    const std::string bytes(static_cast<std::size_t>(waitingBytes), 'w');
    if (write(pty.Master(), bytes.data(), bytes.size()) < 0) std::printf("  write failed\n");
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(kCaretRestSeconds));
  return Measure(program, kMeasureSeconds);
}

// Milliseconds from the start of a program to its first window mapped; none if it was not.
std::optional<double> StartMs(const std::vector<std::string>& arguments) {
  PtyPair pty;
  PortTable table;
  table.Link(1, pty.SlavePath());
  Program program(arguments);
  const std::optional<std::string> mapped = program.Expect("mapped ");
  if (!mapped) return std::nullopt;
  return (std::atof(mapped->c_str()) - program.Started()) * 1e3;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One window under the mixed stream at 950 B/s, on a pty of its own.
struct SoakedWindow {
  explicit SoakedWindow(const char* autoClear) : autoClear(autoClear) {
    table.Link(1, pty.SlavePath());
    program.emplace(std::vector<std::string>{"window", "text", "running", autoClear});
    program->Expect("ready");
    writer.emplace(pty.Master(), Mixed(), 950);
  }
  const char* autoClear;
  PtyPair pty;
  PortTable table;
  std::optional<Program> program;
  std::optional<PacedWriter> writer;
};

// Both auto-clear settings side by side: anonymous memory at steady steps, and its growth from
// the end of the early part (5 minutes, or a quarter of a shorter soak) to the end.
void Soak(double seconds) {
  const double early = std::min(300.0, seconds / 4);
  const double step = std::max(early / 6, std::min(300.0, seconds / 12));
  SoakedWindow off("off");
  SoakedWindow on("on");
  const double start = Now();
  std::printf(
      "soak, mixed stream at 950 B/s: anonymous memory (MB) and glyph cache releases, auto-clear "
      "off / on\n");
  long earlyKb[2] = {0, 0};
  std::vector<double> marks;
  for (double at = step; at < seconds - step / 2; at += step) marks.push_back(at);
  if (std::find(marks.begin(), marks.end(), early) == marks.end()) marks.push_back(early);
  marks.push_back(seconds);
  std::sort(marks.begin(), marks.end());
  for (double at : marks) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  std::chrono::duration<double>(start + at - Now()));
    const long kb[2] = {off.program->AnonymousKilobytes(), on.program->AnonymousKilobytes()};
    if (at == early) std::copy(kb, kb + 2, earlyKb);
    const long long releases[2] = {off.program->Sample().glyphReleases,
                                   on.program->Sample().glyphReleases};
    std::printf("  %6.0f s  %6.1f / %6.1f MB  %5lld / %5lld releases\n", at, kb[0] / 1024.0,
                kb[1] / 1024.0, releases[0], releases[1]);
    if (at == seconds) {
      for (int i : {0, 1}) {
        std::printf(
            "soak, auto-clear %s: anonymous memory %.1f MB after %.0f s, %.1f MB after %.0f s: "
            "%+.2f MB (goal within 2 MB over an hour)\n",
            i == 0 ? "off" : "on", earlyKb[i] / 1024.0, early, kb[i] / 1024.0, seconds,
            (kb[i] - earlyKb[i]) / 1024.0);
      }
    }
  }
  for (SoakedWindow* window : {&off, &on}) {
    if (window->writer->Refused() > 0) {
      std::printf("  auto-clear %s: the pty refused %ld writes\n", window->autoClear,
                  window->writer->Refused());
    }
  }
}

void FullArea(const char* area, const char* shape) {
  Program program({"full", area, shape});
  const std::string line = program.Expect("full ", 60).value_or("");
  long long bytes = 0, grown = 0, peak = 0;
  std::sscanf(line.c_str(), "%lld %lld %lld", &bytes, &grown, &peak);
  std::printf(
      "full %s area (%.1f MiB, %s): resident memory grew %.1f MB, %.1f times its bytes (goal < "
      "10); peak resident %.1f MB\n",
      area, bytes / 1048576.0, shape, grown / 1e6, static_cast<double>(grown) / bytes, peak / 1e6);
}

// For profiling: "stream <text|hex|gbk> <seconds>" runs one window under the stream and names its
// process, e.g. for perf record -p.
int RunStream(const std::string& mode, double seconds, int packet, const char* display) {
  PtyPair pty;
  PortTable table;
  table.Link(1, pty.SlavePath());
  Program program({"window", mode == "hex" ? "hex" : "text", display});
  program.Expect("ready");
  std::printf("window process %d\n", program.Pid());
  PacedWriter writer(pty.Master(), mode == "gbk" ? GbkText() : Printable(), 1000, packet);
  const Rate rate = Measure(program, seconds);
  std::printf("%.2f %% of a core, %.0f wake-ups/s\n", rate.cpuPercent, rate.wakeups);
  return 0;
}

void StartUp(int starts) {
  // The two take turns, so that a change in the machine's load while they start weighs on both.
  std::vector<double> bareTimes, windowTimes;
  for (int i = 0; i < starts; ++i) {
    if (const auto ms = StartMs({"bare"})) bareTimes.push_back(*ms);
    if (const auto ms = StartMs({"window", "text", "running"})) windowTimes.push_back(*ms);
  }
  const double bare = Median(bareTimes);
  const double window = Median(windowTimes);
  std::printf(
      "start-up to the window mapped (median of %d): %.1f ms, bare window %.1f ms: %.2f times "
      "(goal <= 1.3)\n",
      starts, window, bare, window / bare);
}

void Idles() {
  struct IdleCase {
    const char* name;
    const char* display;
    int waiting;
  };
  for (const IdleCase& c : {IdleCase{"running, nothing waiting", "running", 0},
                            IdleCase{"paused, nothing waiting", "paused", 0},
                            IdleCase{"paused, bytes waiting", "paused", 200}}) {
    const Rate rate = Idle(c.display, c.waiting);
    std::printf(
        "idle with the port open, display %s, from %.0f s after start (the caret at rest): %.3f "
        "%% of a core, %.1f wake-ups/s (goal 0)\n",
        c.name, kWarmUpSeconds + kCaretRestSeconds, rate.cpuPercent, rate.wakeups);
  }
}

int RunBench(double soakSeconds) {
  std::printf("display: %s\n", system("command -v Xvfb >/dev/null 2>&1") == 0
                                   ? "one Xvfb server per program"
                                   : "offscreen (no Xvfb)");
  StartUp(7);

  for (int packet : {1, 16}) {
    std::printf("-- the stream reaches the program %s\n",
                packet == 1 ? "byte by byte (1 ms apart)" : "in 16-byte packets every 16 ms");
    const Rate notifier = Streaming({"notifier"}, Printable(), true, packet)[0];
    const Rate timer = Streaming({"timer"}, Printable(), true, packet)[0];
    std::printf("floor, socket notifier at 1000 B/s: %.2f %% of a core, %.0f wake-ups/s\n",
                notifier.cpuPercent, notifier.wakeups);
    std::printf("floor, 1 ms timer at 1000 B/s: %.2f %% of a core, %.0f wake-ups/s\n",
                timer.cpuPercent, timer.wakeups);
    struct Case {
      const char* name;
      const char* mode;
      std::string stream;
    };
    const Case cases[] = {
        {"text", "text", Printable()}, {"hex", "hex", Printable()}, {"GBK", "text", GbkText()}};
    for (const Case& c : cases) {
      // The GBK text has 2000 different characters, each drawn for the first time (its glyph
      // made) in the stream's first 4 s, which the first span takes in; the second is the
      // stream as it goes on.
      const bool gbk = c.stream == GbkText();
      const std::vector<Rate> rates =
          Streaming({"window", c.mode, "running"}, c.stream, false, packet, gbk ? 2 : 1);
      const Rate& rate = rates.back();
      std::printf(
          "window, %s display at 1000 B/s: %.2f %% of a core (goal <= 1.0; %.2f times the "
          "notifier floor, %.2f times the timer floor), %.0f wake-ups/s (goal < 100; %.0f above "
          "the notifier floor)\n",
          c.name, rate.cpuPercent, rate.cpuPercent / notifier.cpuPercent,
          rate.cpuPercent / timer.cpuPercent, rate.wakeups, rate.wakeups - notifier.wakeups);
      if (gbk) {
        std::printf(
            "  from %.1f to %.1f s of the stream, while its 2000 characters are first drawn: "
            "%.2f %% of a core, %.0f wake-ups/s\n",
            kWarmUpSeconds, kWarmUpSeconds + kMeasureSeconds, rates[0].cpuPercent,
            rates[0].wakeups);
      }
    }
  }
  Idles();
  for (const char* shape : {"lines", "one-line"}) {
    FullArea("send", shape);
    FullArea("receive", shape);
  }
  Soak(soakSeconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "window" || kind == "full") return RunWindow(argc, argv);
  if (kind == "bare") return RunBareWindow();
  if (kind == "notifier" || kind == "timer") return RunFloor(kind, argv[2]);
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (kind == "soak") {
    Soak(argc > 2 ? std::atof(argv[2]) : 40);
    return 0;
  }
  if (kind == "idle") {
    Idles();
    return 0;
  }
  if (kind == "startup") {
    StartUp(argc > 2 ? std::atoi(argv[2]) : 7);
    return 0;
  }
  if (kind == "stream") {
    return RunStream(argv[2], argc > 3 ? std::atof(argv[3]) : 20, argc > 4 ? std::atoi(argv[4]) : 1,
                     argc > 5 && std::string(argv[5]) == "paused" ? "paused" : "running");
  }
  return RunBench(argc > 1 ? std::atof(argv[1]) : 40);
}
