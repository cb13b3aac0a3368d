// The transmit path end to end: the window with the real serial control on COM1, which the port
// table links to a pseudo-terminal, and a peer on the master end that reads what goes out while
// the real event loop runs the timers.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <memory>

#include "fixtures/MainWindow.h"
#include "fixtures/PtyPair.h"
#include "fixtures/SerialFixture.h"

class TransmitEndToEndTest : public MainWindowTest {
 protected:
  TransmitEndToEndTest() { startInSetUp = false; }
  void SetUp() override {
    MainWindowTest::SetUp();
    table.Link(1, pty.SlavePath());
    TForm1::MakeComm = [](TComponent* owner) { return new TMSComm(owner); };
    Start();
    ASSERT_TRUE(boxes.empty()) << boxes[0].text;
    ASSERT_TRUE(form->MSComm1->PortOpen);
  }
  void SetPeriod(const char* text) { form->AutoSend_Time->Text = text; }
  // Loads the file's bytes into the send area through the open dialog and starts the transfer.
  void StartFileTransfer(const std::string& file) {
    const std::string path = dir.path().toStdString() + "/file.txt";
    std::ofstream(path, std::ios::binary) << file;
    dialogAnswers.push_back(path);
    Application->Dispatch(form->Open_Filse->OnClick, form->Open_Filse);
    Application->Dispatch(form->Send_Files->OnClick, form->Send_Files);
  }

  // Declared before the window's lifetime ends in TearDown, so the control closes first.
  PortTable table;
  PtyPair pty;
  std::unique_ptr<PtyPair> replacement;  // the device when it comes back
  QTemporaryDir dir;
};

TEST_F(TransmitEndToEndTest, ManualSendReachesThePeerWithoutLineBreaks) {
  form->Send_Box->Text = AnsiString::FromBytes("AB\r\nC\xB0\xA1");
  Application->Dispatch(form->Send_Button->OnClick, form->Send_Button);
  EXPECT_EQ(pty.Read(5), "ABC\xB0\xA1");
  PumpFor(50);
  EXPECT_EQ(pty.ReadAvailable(), "");
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:5");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TransmitEndToEndTest, PeriodicSendRepeatsTheTextUntilUnticked) {
  SetPeriod("20");
  form->Send_Box->Text = "xy";
  form->Auto_Send->Checked = true;
  const std::string received = pty.Read(6, 20000);
  ASSERT_GE(received.size(), 6u);
  form->Auto_Send->Checked = false;
  std::string all = received;
  PumpFor(100);  // what was queued before the untick still arrives
  all += pty.ReadAvailable();
  ASSERT_EQ(all.size() % 2, 0u);
  for (std::size_t i = 0; i < all.size(); i += 2) EXPECT_EQ(all.substr(i, 2), "xy");
  EXPECT_EQ(Terminal.TxCount, static_cast<std::int64_t>(all.size()));
  PumpFor(100);
  EXPECT_EQ(pty.ReadAvailable(), "");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TransmitEndToEndTest, FileTransferAtOneMillisecondSendsTheWholeFile) {
  std::string file;
  std::string expected;
  for (int line = 0; line < 20; ++line) {
    const std::string text = "line " + std::to_string(line);
    file += text + (line % 2 == 0 ? "\n" : "\r\n");
    expected += text;
  }
  StartFileTransfer(file);
  ASSERT_TRUE(Terminal.FileSending);
  std::string received;
  ASSERT_TRUE(PumpUntil(
      [&] {
        received += pty.ReadAvailable();
        return !Terminal.FileSending && received.size() >= expected.size();
      },
      30000));
  PumpFor(50);
  received += pty.ReadAvailable();
  EXPECT_EQ(received, expected);
  EXPECT_EQ(Terminal.FileSendPos, 1);
  EXPECT_EQ(Utf8(form->Send_Files->Caption), "发送文件");
  EXPECT_FALSE(form->Timer2->Enabled);
  EXPECT_TRUE(boxes.empty());
}

// The adapter is unplugged in the middle of a file transfer and plugged in again under another
// device node: one box, the transfer waits at its byte, and goes on from it by itself.
TEST_F(TransmitEndToEndTest, ATransferWaitsWhileTheDeviceIsAwayAndGoesOnWhenItIsBack) {
  std::string file, expected;
  for (int line = 0; line < 100; ++line) {
    const std::string text = "line " + std::to_string(line);
    file += text + "\r\n";
    expected += text;
  }
  StartFileTransfer(file);

  std::string received;
  ASSERT_TRUE(PumpUntil([&] {
    received += pty.ReadAvailable();
    return received.size() >= 100;
  }));
  pty.CloseMaster();  // right after reading: nothing is in flight
  table.Unplug(1);
  ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 2000));
  const int waitingAt = Terminal.FileSendPos;
  PumpFor(200);
  EXPECT_EQ(Terminal.FileSendPos, waitingAt);
  EXPECT_TRUE(Terminal.FileSending);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "关闭串口");

  replacement = std::make_unique<PtyPair>();
  table.Link(1, replacement->SlavePath());
  ASSERT_TRUE(PumpUntil(
      [&] {
        received += replacement->ReadAvailable();
        return !Terminal.FileSending;
      },
      30000));
  PumpFor(50);
  received += replacement->ReadAvailable();
  EXPECT_TRUE(SameBytes(received, expected));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Error);
  EXPECT_NE(boxes[0].text.find(pty.SlavePath()), std::string::npos) << boxes[0].text;
}

// Periodic sending sends nothing while the device is away, and says nothing.
TEST_F(TransmitEndToEndTest, PeriodicSendingSendsNothingWhileTheDeviceIsAway) {
  form->Send_Box->Text = "AB";
  SetPeriod("5");
  form->Auto_Send->Checked = true;
  ASSERT_TRUE(PumpUntil([&] { return pty.ReadAvailable().size() > 0; }));
  pty.CloseMaster();
  table.Unplug(1);
  ASSERT_TRUE(PumpUntil([&]() -> bool { return form->MSComm1->Reconnecting; }, 2000));
  const std::string count = Utf8(form->TXCount->Caption);
  PumpFor(200);
  EXPECT_EQ(Utf8(form->TXCount->Caption), count);
  EXPECT_EQ(boxes.size(), 1u);
}
