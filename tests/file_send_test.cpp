// File sending with real files in a temp dir, over the recording serial stand-in: the bytes each
// tick hands over, the three window states and the moves between them, the kept position, and
// what loading, typing, clearing and closing the port do to a transfer. Ticks are made by calling
// Timer2Timer, so the event loop never ticks on its own here.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "fixtures/MainWindow.h"

namespace {

// The two file states have Send_Files enabled and the manual controls disabled, and Manual has the
// reverse. Terminal.FileSending tells the two file states apart.
enum class WindowState { Manual, FileIdle, FileSending };

const char* Name(WindowState state) {
  switch (state) {
    case WindowState::Manual:
      return "Manual";
    case WindowState::FileIdle:
      return "File idle";
    case WindowState::FileSending:
      return "File sending";
  }
  return "?";
}

}  // namespace

// Drives the window through the events of its controls, as a user would, and reads the outcome
// from the controls, from Terminal and from the bytes that reached comm.
class FileSendTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    comm->TakeLog();
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir.path().toStdString() + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the program.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void Load(const std::string& path) {
    // The answer has to be queued before the click, because the open dialog asks for it while
    // Dispatch runs.
    dialogAnswers.push_back(path);
    Application->Dispatch(form->Open_Filse->OnClick, form->Open_Filse);
  }
  void LoadText(const std::string& bytes) {
    // The counter gives each load within a test its own file: send1.txt, send2.txt and so on.
    Load(WriteFile("send" + std::to_string(++files_) + ".txt", bytes));
  }
  void ClickSendFiles() { Application->Dispatch(form->Send_Files->OnClick, form->Send_Files); }
  void Tick() { Application->Dispatch(form->Timer2->OnTimer, form->Timer2); }
  std::string Area() { return AnsiString(form->Send_Box->Text).Bytes(); }
  // Taking the bytes also removes them, so each call returns only what was sent since the call
  // before.
  std::string Sent() {
    const std::vector<std::uint8_t> sent = comm->TakeSent();
    return std::string(sent.begin(), sent.end());
  }
  // Ticks until the transfer ends (at most limit ticks); how many it took.
  int TickToTheEnd(int limit = 1000) {
    int ticks = 0;
    // The tick that finds the end is counted too. The limit keeps a transfer that never ends from
    // hanging the test.
    while (Terminal.FileSending && ticks < limit) {
      Tick();
      ++ticks;
    }
    return ticks;
  }

  // The whole row of the state table; for Manual, whether periodic sending runs.
  void ExpectState(WindowState state, bool periodicRunning = false) {
    SCOPED_TRACE(std::string("expected state ") + Name(state));
    const bool fileMode = state != WindowState::Manual;
    const bool sending = state == WindowState::FileSending;
    EXPECT_EQ(form->Send_Files->Enabled, fileMode);
    EXPECT_EQ(Utf8(form->Send_Files->Caption), sending ? "终止发送" : "发送文件");
    EXPECT_EQ(Terminal.FileSending, sending);
    EXPECT_EQ(form->Send_Button->Enabled, !fileMode);
    EXPECT_EQ(form->Auto_Send->Enabled, !fileMode);
    if (fileMode) {
      // Periodic sending and file transfers share Timer2, so Auto_Send must be unchecked in both
      // file states.
      EXPECT_FALSE(form->Auto_Send->Checked);
    }
    if (sending) {
      EXPECT_TRUE(form->Timer2->Enabled);
      // A transfer ticks every millisecond. Tests that end one check separately that the interval
      // is back at 1000.
      EXPECT_EQ(form->Timer2->Interval, 1);
    } else if (fileMode || !periodicRunning) {
      EXPECT_FALSE(form->Timer2->Enabled);
    } else {
      EXPECT_TRUE(form->Timer2->Enabled);
      EXPECT_TRUE(form->Auto_Send->Checked);
    }
  }

  QTemporaryDir dir;

 private:
  int files_ = 0;
};

TEST_F(FileSendTest, SixTicksSendABSkipTheLineBreakSendCAndFindTheEnd) {
  LoadText("AB\r\nC");
  EXPECT_EQ(Area(), "AB\r\nC");
  ExpectState(WindowState::FileIdle);
  ClickSendFiles();
  ExpectState(WindowState::FileSending);
  struct Step {
    std::string sent;
    int positionAfter;
  };
  // The position counts from 1 and names the next byte. The area holds five bytes: ticks 3 and 4
  // step over CR and LF without sending, and tick 6 finds position 6 past the end, sends nothing,
  // goes back to 1 and ends the transfer.
  const Step steps[] = {{"A", 2}, {"B", 3}, {"", 4}, {"", 5}, {"C", 6}, {"", 1}};
  int tick = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("tick " + std::to_string(++tick));
    Tick();
    EXPECT_EQ(Sent(), step.sent);
    EXPECT_EQ(Terminal.FileSendPos, step.positionAfter);
  }
  // Only the bytes handed over count, so the two line break bytes are left out.
  EXPECT_EQ(Terminal.TxCount, 3);
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:3");
  EXPECT_EQ(form->Timer2->Interval, 1000);
  ExpectState(WindowState::FileIdle);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FileSendTest, LoadedTextGoesOutOneBytePerTickWithLineBreaksAsCRLF) {
  struct Case {
    const char* name;
    std::string file;
    std::string area;
    std::string sent;
  };
  // Each lone CR or LF becomes CRLF. In the mixed row "\n\r" is therefore two breaks, and the area
  // has nine bytes. The double-byte rows go out byte by byte, half a character per tick.
  const Case cases[] = {
      {"lone LF", "A\nB\n", "A\r\nB\r\n", "AB"},
      {"lone CR", "A\rB", "A\r\nB", "AB"},
      {"mixed breaks", "1\r\n2\n\r3", "1\r\n2\r\n\r\n3", "123"},
      {"double-byte characters", "\xB0\xA1\xB0\xA2", "\xB0\xA1\xB0\xA2", "\xB0\xA1\xB0\xA2"},
      {"empty file", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->S_ClearClick(form->S_Clear);
    LoadText(c.file);
    EXPECT_EQ(Area(), c.area);
    ClickSendFiles();
    // Line break bytes use up ticks although they are not sent: "A\r\nB" takes five ticks for two
    // bytes sent. The empty file still needs one tick to find its end.
    EXPECT_EQ(TickToTheEnd(),
              static_cast<int>(c.area.size()) + 1);  // one per byte, one for the end
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Terminal.FileSendPos, 1);
    ExpectState(WindowState::FileIdle);
  }
}

TEST_F(FileSendTest, StoppedTransferResumesWithTheNextUnsentByte) {
  LoadText("ABCDEF");
  ClickSendFiles();
  // Three ticks move the position from 1 to 4. The second click stops the transfer and keeps that
  // position, so the next start sends "D".
  for (int tick = 0; tick < 3; ++tick) Tick();
  ClickSendFiles();
  ExpectState(WindowState::FileIdle);
  EXPECT_EQ(form->Timer2->Interval, 1000);
  EXPECT_EQ(Sent(), "ABC");
  EXPECT_EQ(Terminal.FileSendPos, 4);
  ClickSendFiles();
  Tick();
  EXPECT_EQ(Sent(), "D");
}

TEST_F(FileSendTest, AnotherFileIsSentFromTheKeptPosition) {
  struct Case {
    const char* name;
    std::string second;
    std::string firstTickSends;
    bool endsOnFirstTick;
  };
  const Case cases[] = {
      {"a longer text goes on at the kept byte", "123456789", "5", false},
      {"a shorter text ends on the first tick", "XY", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The position outlives a stop and a load, so each row has to start it at 1 itself.
    Terminal.FileSendPos = 1;
    LoadText("ABCDEF");
    ClickSendFiles();
    for (int tick = 0; tick < 4; ++tick) Tick();
    ClickSendFiles();
    ASSERT_EQ(Sent(), "ABCD");
    // Four ticks left the position at 5. In the longer text that is the byte "5"; the two bytes of
    // "XY" end before it, so the first tick only finds the end.
    LoadText(c.second);
    EXPECT_EQ(Terminal.FileSendPos, 5);
    ClickSendFiles();
    Tick();
    EXPECT_EQ(Sent(), c.firstTickSends);
    if (c.endsOnFirstTick) {
      ExpectState(WindowState::FileIdle);
      EXPECT_EQ(Terminal.FileSendPos, 1);
      // Finding the end has put the position back to 1, so the same text now goes out from its
      // first byte.
      ClickSendFiles();
      Tick();
      EXPECT_EQ(Sent(), "X");
    }
    // The same button starts and stops, so it is clicked only while a transfer runs.
    if (Terminal.FileSending) ClickSendFiles();
  }
}

TEST_F(FileSendTest, TypingDuringATransferReturnsToManualWithAnEmptyArea) {
  form->Show();
  LoadText("ABCDEF");
  ClickSendFiles();
  Tick();
  Tick();
  // A real key press goes through the memo, so its change handler runs. The typed character is
  // dropped along with the loaded text.
  QTest::keyClick(form->Send_Box->Widget(), Qt::Key_Z);
  EXPECT_EQ(Area(), "");
  ExpectState(WindowState::Manual);
  EXPECT_EQ(form->Timer2->Interval, 1000);
  // Leaving file mode does not reset the position: two ticks moved it from 1 to 3.
  EXPECT_EQ(Terminal.FileSendPos, 3);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FileSendTest, ChangingTheAreaInManualModeChangesNothingElse) {
  // In file mode a change of the text would empty the area; in Manual the new text has to stay.
  form->Send_Box->Text = "typed";
  EXPECT_EQ(Area(), "typed");
  ExpectState(WindowState::Manual);
}

TEST_F(FileSendTest, LoadingAFileEndsPeriodicSending) {
  form->Send_Box->Text = "AB";
  form->Auto_Send->Checked = true;
  // Checking Auto_Send starts the timer. Without that the test would prove nothing about ending
  // it.
  ASSERT_TRUE(form->Timer2->Enabled);
  LoadText("file");
  EXPECT_EQ(Area(), "file");
  ExpectState(WindowState::FileIdle);
  EXPECT_EQ(form->Timer2->Interval, 1000);
}

TEST_F(FileSendTest, LoadingAnotherFileStopsARunningTransferAndKeepsThePosition) {
  LoadText("ABCDEF");
  ClickSendFiles();
  Tick();
  Tick();
  LoadText("second");
  EXPECT_EQ(Area(), "second");
  ExpectState(WindowState::FileIdle);
  EXPECT_EQ(form->Timer2->Interval, 1000);
  // The kept position applies to the new text, so another start would go on with the "c" of
  // "second".
  EXPECT_EQ(Terminal.FileSendPos, 3);
}

// The real event loop runs the 1 ms timer while the open dialog stands; the loading then stops it.
TEST_F(FileSendTest, TransferGoesOnWhileTheOpenDialogIsOpen) {
  // At one byte per 1 ms tick this lasts about five seconds, so the transfer is still running when
  // three bytes have been seen.
  LoadText(std::string(5000, 'x'));
  const std::string next = WriteFile("next.txt", "next");
  std::size_t sentWhileOpen = 0;
  Automation().OnFileDialog = [&](bool, const TFileName&) -> std::optional<TFileName> {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // Each poll takes the new bytes away, so they are added up here.
          sentWhileOpen += comm->TakeSent().size();
          return sentWhileOpen >= 3;
        },
        10000));
    return TFileName(next);
  };
  ClickSendFiles();
  Application->Dispatch(form->Open_Filse->OnClick, form->Open_Filse);
  EXPECT_GE(sentWhileOpen, 3u);
  // The text has no line breaks, so each tick sends one byte and the position is one past the
  // count: 3 sent gives 4.
  EXPECT_EQ(Terminal.FileSendPos, static_cast<int>(sentWhileOpen) + 1);
  EXPECT_EQ(Area(), "next");
  ExpectState(WindowState::FileIdle);
  // Twenty milliseconds would be enough for several ticks if the timer were still running.
  QTest::qWait(20);
  EXPECT_EQ(Sent(), "");
}

// The transfer waits at its byte while no byte can go out (the user closed the port, or its
// device is away and the control waits for it), and goes on with that byte, without a click.
TEST_F(FileSendTest, ClosedPortHoldsTheTransferAndReopeningGoesOnWithTheSameByte) {
  struct Case {
    const char* name;
    std::function<void()> interrupt, resume;
  };
  const Case cases[] = {
      {"closed by the user", [&] { form->U_OPENClick(form->U_OPEN); },
       [&] { form->U_OPENClick(form->U_OPEN); }},
      {"device away",
       [&] {
         comm->open = false;
         comm->away = true;
       },
       [&] {
         comm->open = true;
         comm->away = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal.FileSendPos = 1;
    // The row before leaves its transfer running. Loading stops it, so the click that follows
    // starts a new one.
    LoadText("ABC");
    ClickSendFiles();
    Tick();
    ASSERT_EQ(Sent(), "A");
    c.interrupt();
    // The held ticks must neither send nor advance: the position stays at 2, on "B", and no box
    // appears.
    for (int tick = 0; tick < 3; ++tick) Tick();
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Terminal.FileSendPos, 2);
    ExpectState(WindowState::FileSending);
    c.resume();
    ASSERT_TRUE(Terminal.PortEnabled);
    Tick();
    EXPECT_EQ(Sent(), "B");
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(FileSendTest, FailedWriteIsNotRepeatedAndTheTransferGoesOn) {
  LoadText("ABC");
  ClickSendFiles();
  // One more write succeeds and the next is refused: "A" goes out, "B" fails.
  comm->FailOutputAfter = 1;
  Tick();
  Tick();
  EXPECT_EQ(boxes, (std::vector<ShownBox>{{BoxKind::Error, "output refused", "Trellan"}}));
  // The position moves past the refused byte while TxCount does not count it.
  EXPECT_EQ(Terminal.FileSendPos, 3);
  EXPECT_EQ(Terminal.TxCount, 1);
  ExpectState(WindowState::FileSending);
  comm->FailOutputAfter = -1;
  Tick();
  EXPECT_EQ(Sent(), "AC");
}

TEST_F(FileSendTest, ClearButtonEmptiesTheAreaAndLeavesFileMode) {
  struct Case {
    const char* name;
    bool loadFile;
    bool startTransfer;
    bool periodic;
  };
  const Case cases[] = {
      {"manual with periodic sending", false, false, true},
      {"file idle", true, false, false},
      {"file sending", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->Send_Box->Text = "AB";
    if (c.periodic) form->Auto_Send->Checked = true;
    if (c.loadFile) LoadText("CD");
    if (c.startTransfer) ClickSendFiles();
    Application->Dispatch(form->S_Clear->OnClick, form->S_Clear);
    EXPECT_EQ(Area(), "");
    // Clearing leaves periodic sending as it was, so in the first row the timer still runs and
    // Auto_Send stays checked.
    ExpectState(WindowState::Manual, c.periodic);
    Tick();  // periodic ticks go on, each sending the empty area
    EXPECT_EQ(Sent(), "");
    // Ends periodic sending, so that the next row starts without it.
    form->Auto_Send->Checked = false;
  }
}

TEST_F(FileSendTest, AFileThatCannotBeLoadedOrACancelledDialogLeavesEverything) {
  struct Case {
    const char* name;
    WindowState state;
    bool cancel;
  };
  const Case cases[] = {
      {"missing file in manual", WindowState::Manual, false},
      {"missing file in file idle", WindowState::FileIdle, false},
      {"missing file while sending", WindowState::FileSending, false},
      {"cancelled in manual", WindowState::Manual, true},
      {"cancelled while sending", WindowState::FileSending, true},
  };
  const std::string missing = dir.path().toStdString() + "/missing.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Returns to Manual first. Assigning text in a file state would empty the area instead of
    // keeping "typed".
    form->S_ClearClick(form->S_Clear);
    Terminal.FileSendPos = 1;
    if (c.state == WindowState::Manual) {
      form->Send_Box->Text = "typed";
    } else {
      LoadText("ABC");
      if (c.state == WindowState::FileSending) {
        ClickSendFiles();
        Tick();
      }
    }
    const std::string areaBefore = Area();
    const int positionBefore = Terminal.FileSendPos;
    // Earlier rows may have left an error box, and the checks below compare the whole list.
    boxes.clear();
    if (c.cancel) {
      // An empty answer stands for a cancelled dialog.
      dialogAnswers.push_back(std::nullopt);
      Application->Dispatch(form->Open_Filse->OnClick, form->Open_Filse);
      EXPECT_TRUE(boxes.empty());
    } else {
      Load(missing);
      EXPECT_EQ(
          boxes,
          (std::vector<ShownBox>{{BoxKind::Error, "Cannot open file " + missing, "Trellan"}}));
    }
    EXPECT_EQ(Area(), areaBefore);
    EXPECT_EQ(Terminal.FileSendPos, positionBefore);
    // A running transfer keeps running: the load may stop it only once the new file has really
    // been read.
    ExpectState(c.state);
  }
}

TEST_F(FileSendTest, AreaTooSmallForTheFileLeavesEverything) {
  LoadText("ABC");
  ClickSendFiles();
  Tick();
  // One byte over the capacity is the smallest file that cannot fit.
  const std::string big(static_cast<std::size_t>(TMemo::Capacity()) + 1, 'x');
  Load(WriteFile("big.txt", big));
  EXPECT_EQ(boxes,
            (std::vector<ShownBox>{{BoxKind::Error, "Text exceeds memo capacity", "Trellan"}}));
  // The old text has to survive the refused load, since the transfer goes on from it at position
  // 2.
  EXPECT_EQ(Area(), "ABC");
  EXPECT_EQ(Terminal.FileSendPos, 2);
  ExpectState(WindowState::FileSending);
}

TEST_F(FileSendTest, TheWindowWalksItsThreeStates) {
  ExpectState(WindowState::Manual);
  EXPECT_EQ(Terminal.FileSendPos, 1);
  LoadText("A");
  ExpectState(WindowState::FileIdle);
  ClickSendFiles();
  ExpectState(WindowState::FileSending);
  ClickSendFiles();
  ExpectState(WindowState::FileIdle);
  ClickSendFiles();
  // The earlier start and stop had no tick between them, so "A" is still unsent: one tick sends it
  // and one finds the end.
  EXPECT_EQ(TickToTheEnd(), 2);
  ExpectState(WindowState::FileIdle);
  LoadText("B");
  ExpectState(WindowState::FileIdle);
  // Calls the change handler directly, as an edit of the area would.
  form->Send_BoxChange(form->Send_Box);
  ExpectState(WindowState::Manual);
  EXPECT_EQ(Area(), "");
  EXPECT_EQ(Sent(), "A");
}

// An adapter unplugged mid-transfer makes every 1 ms tick fail the same way: one box, not a new
// one each time the last is closed, so the user can reach the stop button.
TEST_F(FileSendTest, ATransferWhoseEveryWriteFailsReportsOnceAndCanBeStopped) {
  LoadText(std::string(5000, 'x'));
  // Zero makes the very first write fail, and each one after it.
  comm->FailOutputAfter = 0;
  ClickSendFiles();
  // The event loop runs the real timer here. Failed bytes still advance the position, so passing
  // 50 means about fifty refused writes, for which a single box is expected.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Terminal.FileSendPos > 50; }, 10000));
  EXPECT_EQ(boxes, (std::vector<ShownBox>{{BoxKind::Error, "output refused", "Trellan"}}));
  ClickSendFiles();
  ExpectState(WindowState::FileIdle);
}
