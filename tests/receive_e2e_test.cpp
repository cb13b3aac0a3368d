// The whole receive path for real: a peer writes into a pseudo-terminal, the real serial control
// and the 1 ms poll bring the bytes into the receive area, and Save writes them out byte-exact.
#include <gtest/gtest.h>
#include <time.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixtures/MainWindow.h"
#include "fixtures/PtyPair.h"
#include "fixtures/SerialFixture.h"

class ReceiveEndToEndTest : public MainWindowTest {
 protected:
  ReceiveEndToEndTest() {
    useRealComm = true;
    startInSetUp = false;
    table.Link(1, pty.SlavePath());
  }
  std::string Area() { return AnsiString(form->DISPLAY->Text).Bytes(); }
  PortTable table;
  PtyPair pty;
};

// GBK text with ASCII between: the pairs and the single bytes, in a stream without line breaks.
std::string GbkText(int characters) {
  std::string text;
  for (int i = 0; i < characters; ++i) {
    if (i % 3 == 2) {
      text += static_cast<char>('a' + i % 26);
    } else {
      text += static_cast<char>(0xB0 + i % 39);
      text += static_cast<char>(0xA1 + i % 93);
    }
  }
  return text;
}

TEST_F(ReceiveEndToEndTest, PeerBytesAppearInTheAreaAndAreSavedByteExact) {
  Start();
  ASSERT_TRUE(boxes.empty()) << boxes[0].text;
  ASSERT_TRUE(form->MSComm1->PortOpen);
  form->T_AutoClear->Checked = false;

  std::string sent = "Hello\r\n\xC4\xE3\xBA\xC3 GBK\n";
  for (int value = 32; value < 127; ++value) sent += static_cast<char>(value);
  std::string expected;
  for (char byte : sent) expected += byte == '\n' ? std::string("\r\n") : std::string(1, byte);

  pty.Write(sent);
  EXPECT_TRUE(PumpUntil(
      [&] { return AnsiString(form->DISPLAY->Text).Length() >= static_cast<int>(expected.size()); },
      20000));
  EXPECT_EQ(AnsiString(form->DISPLAY->Text).Bytes(), expected);
  EXPECT_NE(Utf8(form->RXCount->Caption), "RX:0");

  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/received.txt";
  dialogAnswers.push_back(path);
  Application->Dispatch(form->T_Save->OnClick, form->T_Save);
  std::ifstream in(path, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), expected);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ReceiveEndToEndTest, BytesThatWaitedDuringAPauseAreShownAfterIt) {
  Start();
  ASSERT_TRUE(boxes.empty());
  form->T_StopClick(form->T_Stop);
  pty.Write("paused");
  PumpFor(200);
  EXPECT_EQ(AnsiString(form->DISPLAY->Text).Length(), 0);
  form->T_StopClick(form->T_Stop);
  EXPECT_TRUE(PumpUntil([&] { return Utf8(form->DISPLAY->Text) == "paused"; }, 5000));
}

// A device printing GBK lines at 9600 baud: one byte every 1.04 ms, so a pair's second byte
// reaches the machine while the tick that took the first waits for it. Every pair is joined, no
// line break is swallowed, and reading never stalls.
TEST_F(ReceiveEndToEndTest, GbkPacedAsA9600BaudLineIsShownWithEveryPairJoined) {
  Start();
  ASSERT_TRUE(form->MSComm1->PortOpen);
  form->T_AutoClear->Checked = false;
  form->Show();  // the view's updates share the event loop with the control, as in use
  std::string sent, expected;
  for (int line = 0; line < 20; ++line) {
    sent += GbkText(30) + "\n";
    expected += GbkText(30) + "\r\n";
  }
  PacedWriter writer(pty.Master(), std::vector<std::uint8_t>(sent.begin(), sent.end()), 962);
  ASSERT_TRUE(PumpUntil([&] { return writer.Done() && Area().size() >= expected.size(); }, 20000))
      << Area().size() << " of " << expected.size();
  PumpFor(20);
  EXPECT_TRUE(SameBytes(Area(), expected));
}

// Pausing closes and reopens the port within its handler: the device itself stays open.
TEST_F(ReceiveEndToEndTest, StartUpOpensTheDeviceOnceAndPausingKeepsItOpen) {
  OpenCloseWatch device(pty.SlavePath());
  Start();
  PumpFor(30);
  EXPECT_EQ(device.Opens(), 1);
  form->T_StopClick(form->T_Stop);
  pty.Write("said while pausing");
  PumpFor(30);
  form->T_StopClick(form->T_Stop);
  EXPECT_TRUE(PumpUntil([&] { return Area() == "said while pausing"; }, 5000)) << Area();
  EXPECT_EQ(device.Opens(), 0);
  EXPECT_EQ(device.Closes(), 0);
}

// Everything received before the device went is shown, also what waited behind the display.
TEST_F(ReceiveEndToEndTest, BytesReceivedBeforeTheDeviceVanishedAreAllShown) {
  Start();
  form->T_AutoClear->Checked = false;
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>('!' + i % 90);
  pty.Write(sent);
  ASSERT_TRUE(PumpUntil([&] { return form->MSComm1->InBufferCount + Area().size() == 3000; }));
  pty.CloseMaster();
  table.Unplug(1);
  ASSERT_TRUE(PumpUntil([&] { return Area().size() >= 3000; }, 20000));
  EXPECT_TRUE(SameBytes(Area(), sent));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "关闭串口");  // still wanted open
}

// The tick takes a lead byte the moment it arrives; its partner reaches the machine 1.04 ms
// into the tick, as on a 9600-baud line. The tick finds it on the device and joins the pair.
// (A machine busy enough to hold the writer back past the 2 ms splits the odd pair, as it
// should; without the wait every pair is split.)
TEST_F(ReceiveEndToEndTest, APartnerReachingTheMachineDuringTheTickIsJoined) {
  Start();
  // The test runs the ticks (the notification would enable the timer again).
  form->MSComm1->RThreshold = 0;
  form->Timer1->Enabled = false;
  const int pairs = 60;
  std::string text;
  for (int i = 0; i < pairs; ++i) {
    text += static_cast<char>(0xB0 + i % 39);
    text += static_cast<char>(0xA1 + i % 93);
  }
  std::atomic<int> ticksStarted{0}, partnersWritten{0}, ticksDone{0};
  std::atomic<bool> stop{false};
  constexpr auto kPoll = std::chrono::microseconds(20);
  std::thread device([&] {
    for (int pair = 0; pair < pairs && !stop; ++pair) {
      pty.WriteSome(reinterpret_cast<const std::uint8_t*>(&text[2 * pair]), 1);
      while (ticksStarted.load() <= pair && !stop) std::this_thread::sleep_for(kPoll);
      timespec next{};
      clock_gettime(CLOCK_MONOTONIC, &next);
      next.tv_nsec += 1040000;
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      pty.WriteSome(reinterpret_cast<const std::uint8_t*>(&text[2 * pair + 1]), 1);
      partnersWritten = pair + 1;
      while (ticksDone.load() <= pair && !stop) std::this_thread::sleep_for(kPoll);
    }
  });
  int split = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    if (!PumpUntil([&] { return form->MSComm1->InBufferCount > 0; })) break;
    ticksStarted = pair + 1;
    form->Timer1Timer(form->Timer1);
    PumpUntil([&] { return partnersWritten.load() > pair; });
    PumpFor(1);
    if (form->MSComm1->InBufferCount > 0) {  // the partner came too late: it stands alone
      ++split;
      form->Timer1Timer(form->Timer1);
    }
    ticksDone = pair + 1;
  }
  stop = true;
  device.join();
  EXPECT_LT(split, pairs / 2);
  EXPECT_TRUE(SameBytes(Area(), text));
}
