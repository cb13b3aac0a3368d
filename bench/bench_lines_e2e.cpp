// End-to-end bench of real serial lines: paced writers play a device on a pseudo-terminal, the
// real window with the real serial control receives and sends. Reports counts and ratios:
//   (a) GBK characters split or lost when the text comes at 9600 baud, 1.04 ms per byte (goal 0)
//   (b) writes refused and bytes lost for a device sending 11,520 bytes a second without pause
//       while the display shows 1000 (goal 0 and 0), and the extra memory per MiB of backlog
//   (c) boxes shown and bytes skipped when the device vanishes in the middle of a file transfer
//       (goal 1 and 0), and the time from its return to the first byte moving again
// Usage: bench_lines_e2e [flood seconds, default 5; the figure asked for is 60] [parts: abc]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "fixtures/ProcessStatus.h"
#include "fixtures/PtyPair.h"
#include "platform/Automation.h"
#include "serial/TMSComm.h"
#include "ui/TerminalState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// The real control, counting how the receive tick's partner reads turn out: after a wait for a
// lead byte's partner, the next read either gives the byte sent after the lead, or nothing, or
// (after an earlier split) a lead taken for a partner.
class CountingComm : public TMSComm {
 public:
  using TMSComm::TMSComm;
  const std::vector<bool>* isTrail = nullptr;  // for each byte sent: the second of a pair
  std::size_t bytesRead = 0;
  int partnersMissing = 0;
  int partnersWrong = 0;

  bool WaitForInput(int milliseconds) override {
    awaitingPartner_ = true;
    return TMSComm::WaitForInput(milliseconds);
  }
  TBytes GetInput() override {
    TBytes bytes = TMSComm::GetInput();
    if (awaitingPartner_ && isTrail != nullptr) {
      if (bytes.empty()) {
        ++partnersMissing;
      } else if (bytesRead < isTrail->size() && !(*isTrail)[bytesRead]) {
        ++partnersWrong;
      }
    }
    awaitingPartner_ = false;
    bytesRead += bytes.size();
    return bytes;
  }

 private:
  bool awaitingPartner_ = false;
};

struct Window {
  explicit Window(const std::function<TMSComm*(TComponent*)>& make) {
    TForm1::MakeComm = make;
    Terminal = TerminalState{};
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Form1->Show();
    Form1->T_AutoClear->Checked = false;
  }
  ~Window() {
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
  }
};

std::string Area() {
  return AnsiString(Form1->DISPLAY->Text).Bytes();
}

void GbkFigures() {
  PortTable table;
  PtyPair pty;
  table.Link(1, pty.SlavePath());
  CountingComm* comm = nullptr;
  Window window([&](TComponent* owner) { return comm = new CountingComm(owner); });

  // Lines of GBK with ASCII between, as a device prints them.
  std::string sent, expected;
  std::vector<bool> isTrail;
  int characters = 0;
  for (int line = 0; line < 30; ++line) {
    for (int i = 0; i < 20; ++i, ++characters) {
      if (i % 4 == 3) {
        sent += static_cast<char>('a' + i);
        isTrail.push_back(false);
      } else {
        sent += static_cast<char>(0xB0 + (line + i) % 39);
        sent += static_cast<char>(0xA1 + i * 3);
        isTrail.insert(isTrail.end(), {false, true});
      }
    }
    sent += '\n';
    isTrail.push_back(false);
  }
  for (char byte : sent) expected += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  comm->isTrail = &isTrail;

  PacedWriter writer(pty.Master(), std::vector<std::uint8_t>(sent.begin(), sent.end()), 962);
  PumpUntil([&] { return writer.Done() && Area().size() >= expected.size(); }, 60000);
  PumpFor(50);
  const std::string area = Area();
  std::size_t same = 0;
  while (same < area.size() && same < expected.size() && area[same] == expected[same]) ++same;
  if (area != expected) {
    std::printf("    area of %zu bytes against %zu sent, first difference at byte %zu\n",
                area.size(), expected.size(), same);
  }
  std::printf(
      "(a) GBK at 1.04 ms per byte: %d characters in %zu bytes; split %d (partner "
      "missing %d, wrong %d), bytes lost %zd, area %s (goal: 0 split, 0 lost)\n",
      characters, sent.size(), comm->partnersMissing + comm->partnersWrong, comm->partnersMissing,
      comm->partnersWrong,
      static_cast<std::ptrdiff_t>(sent.size()) - static_cast<std::ptrdiff_t>(comm->bytesRead),
      area == expected ? "identical" : "DIFFERS");
}

std::string Pattern(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('!' + (i * 7 + i / 90) % 90);
  return bytes;
}

void FloodFigures(int seconds) {
  PortTable table;
  PtyPair pty;
  table.Link(1, pty.SlavePath());
  Window window([](TComponent* owner) { return new TMSComm(owner); });
  TMSComm* comm = Form1->MSComm1;

  const std::string sent = Pattern(static_cast<std::size_t>(seconds) * 11520);
  {
    PacedWriter writer(pty.Master(), std::vector<std::uint8_t>(sent.begin(), sent.end()), 11520);
    PumpUntil([&] { return writer.Done(); }, (seconds + 30) * 1000);
    std::printf(
        "(b) device at 11,520 B/s for %d s, display at 1000 B/s: %zu of %zu bytes "
        "written, refused writes %zu (goal 0)\n",
        seconds, writer.Written(), sent.size(), writer.RefusedWrites());
  }
  PumpFor(50);
  // What the display has not shown yet is taken straight from the control.
  comm->RThreshold = 0;
  Form1->Timer1->Enabled = false;
  std::string received = Area();
  const std::size_t shown = received.size();
  while (comm->InBufferCount > 0) {
    const TBytes byte = comm->Input;
    received.append(byte.begin(), byte.end());
  }
  std::printf(
      "    shown %zu, still waiting %zu; bytes lost %zd, order %s (goal 0, kept)\n", shown,
      received.size() - shown,
      static_cast<std::ptrdiff_t>(sent.size()) - static_cast<std::ptrdiff_t>(received.size()),
      received == sent ? "kept" : "BROKEN");

  // Memory for a backlog: the display paused, 32 MiB arrive.
  Form1->T_StopClick(Form1->T_Stop);
  const std::size_t backlog = 32u << 20;
  std::vector<std::uint8_t> burst(backlog, 0x55);
  const long before = StatusKilobytes("RssAnon:");  // the writer's copy counted already
  auto writer = std::make_unique<BackgroundWriter>(pty.Master(), std::move(burst));
  PumpUntil([&] { return writer->Done(); }, 60000);
  PumpFor(100);
  const long held = StatusKilobytes("RssAnon:");
  writer.reset();
  const long beforeRelease = StatusKilobytes("RssAnon:");
  comm->InBufferCount = 0;
  const long released = StatusKilobytes("RssAnon:");
  std::printf(
      "    backlog of %zu MiB: %.3f MiB of memory per MiB waiting (goal close to 1); "
      "InBufferCount = 0 gives back %.1f of %.1f MiB\n",
      backlog >> 20, (held - before) / 1024.0 / static_cast<double>(backlog >> 20),
      (beforeRelease - released) / 1024.0, (held - before) / 1024.0);
}

void VanishFigures() {
  PortTable table;
  PtyPair pty;
  table.Link(1, pty.SlavePath());
  int errorBoxes = 0;
  Automation().OnBox = [&](BoxKind kind, const AnsiString& text, const AnsiString&) {
    if (kind == BoxKind::Error) ++errorBoxes;
    std::printf("    box: %s\n", text.ToUtf8().c_str());
  };
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/file.txt";
  std::string file, expected;
  for (int line = 0; line < 500; ++line) {
    const std::string text = "line " + std::to_string(line) + " of the file";
    file += text + "\r\n";
    expected += text;
  }
  std::ofstream(path, std::ios::binary) << file;
  Automation().OnFileDialog = [&](bool, const TFileName&) -> std::optional<TFileName> {
    return TFileName(path);
  };
  Window window([](TComponent* owner) { return new TMSComm(owner); });
  Application->Dispatch(Form1->Open_Filse->OnClick, Form1->Open_Filse);
  Application->Dispatch(Form1->Send_Files->OnClick, Form1->Send_Files);

  std::string received;
  PumpUntil([&] {
    received += pty.ReadAvailable();
    return received.size() >= 2000;
  });
  pty.CloseMaster();  // the adapter is pulled right after the device took its last byte
  table.Unplug(1);
  PumpFor(500);
  const int waitingAt = Terminal.FileSendPos;
  PumpFor(500);
  const bool waited = Terminal.FileSendPos == waitingAt;

  PtyPair back;
  QElapsedTimer sinceReturn;
  table.Link(1, back.SlavePath());
  sinceReturn.start();
  back.Write("booted\n");  // a board's first line after it boots
  double firstSent = -1, firstShown = -1;
  PumpUntil(
      [&] {
        received += back.ReadAvailable();
        if (firstSent < 0 && received.size() > 2000) firstSent = sinceReturn.nsecsElapsed() / 1e6;
        if (firstShown < 0 && Area().find("booted") != std::string::npos) {
          firstShown = sinceReturn.nsecsElapsed() / 1e6;
        }
        return !Terminal.FileSending && firstShown >= 0;
      },
      60000);
  PumpFor(50);
  received += back.ReadAvailable();
  std::size_t same = 0;
  while (same < received.size() && same < expected.size() && received[same] == expected[same]) {
    ++same;
  }
  std::printf(
      "(c) device gone mid-transfer for 1 s: boxes %d (goal 1); transfer waited at its "
      "byte: %s; bytes skipped %zd, sent twice %zd, file arrived %s (goal 0, 0)\n",
      errorBoxes, waited ? "yes" : "NO",
      static_cast<std::ptrdiff_t>(expected.size()) - static_cast<std::ptrdiff_t>(same),
      static_cast<std::ptrdiff_t>(received.size()) - static_cast<std::ptrdiff_t>(same),
      received == expected ? "whole" : "DAMAGED");
  std::printf(
      "    from the device's return: first byte of the transfer at the device after "
      "%.0f ms, its first line shown after %.0f ms (goal within 500 ms)\n",
      firstSent, firstShown);
  Automation() = ModalAutomation{};
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  Automation().OnBox = [](BoxKind, const AnsiString& text, const AnsiString& caption) {
    std::printf("box: %s (%s)\n", text.ToUtf8().c_str(), caption.ToUtf8().c_str());
  };
  const std::string only = argc > 2 ? argv[2] : "abc";
  if (only.find('a') != std::string::npos) GbkFigures();
  if (only.find('b') != std::string::npos) FloodFigures(seconds);
  if (only.find('c') != std::string::npos) VanishFigures();
  return 0;
}
