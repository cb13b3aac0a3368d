// The whole receive path for real: a peer writes into a pseudo-terminal, the real serial control
// and the 1 ms poll bring the bytes into the receive area, and Save writes them out byte-exact.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "fixtures/MainWindow.h"
#include "fixtures/PtyPair.h"

class ReceiveEndToEndTest : public MainWindowTest {
 protected:
  ReceiveEndToEndTest() {
    useRealComm = true;
    startInSetUp = false;
    table.Link(1, pty.SlavePath());
  }
  PortTable table;
  PtyPair pty;
};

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
