// The receive path over the recording serial stand-in: byte streams to the bytes the receive area
// holds in each display form, the clearing rules, and the display controls around them.
#include <gtest/gtest.h>

#include <QTest>

#include "fixtures/MainWindow.h"
#include "fixtures/PtyPair.h"

class ReceiveTest : public MainWindowTest {
 protected:
  // Runs receive ticks until no byte waits; returns how many ticks found bytes.
  int TickUntilEmpty() {
    int ticks = 0;
    // The bound ends the loop when ticks read nothing, as while paused, where the waiting bytes
    // would never run out. A pair counts as one tick, so the result can be smaller than the number
    // of bytes.
    while (!comm->waiting.empty() && ticks < 100000) {
      form->Timer1Timer(form->Timer1);
      ++ticks;
    }
    return ticks;
  }
  // Compares the raw bytes of the area rather than UTF-8 text, so a lone lead byte such as B0 can
  // be checked too.
  std::string Area() { return AnsiString(form->DISPLAY->Text).Bytes(); }
  // Goes through the controls, not through Terminal, so their handlers have to set the mode: 0 is
  // text, 1 hexadecimal, 2 decimal. A failed ASSERT here leaves this helper but not the calling
  // test.
  void ChooseMode(int mode) {
    form->T_TypeSet->Checked = mode != 0;
    if (mode == 1) form->T_Type_Hex->Checked = true;
    if (mode == 2) form->T_Type_Dec->Checked = true;
    ASSERT_EQ(Terminal.DisplayMode, mode);
  }
  // For 3 rows the text is "x\r\nx\r\nx": two breaks, three rows. With the last row left open, a
  // following character stays on it and a line feed makes row 4. No tick runs here, so the area
  // may be filled past a clearing limit. The row count must be at least 1, since 0 would still
  // give one row.
  void FillRows(int rows) {  // rows short lines, the last one without a line break
    std::string text;
    for (int row = 1; row < rows; ++row) text += "x\r\n";
    text += "x";
    form->DISPLAY->Text = AnsiString::FromBytes(text);
    ASSERT_EQ(form->DISPLAY->Lines->Count(), rows);
  }
};

TEST_F(ReceiveTest, ByteStreamsBecomeTheAreaTextInEachDisplayForm) {
  struct Case {
    const char* name;
    int mode;
    std::string received;
    std::string area;
    int ticks;
  };
  // The tick counts show how bytes are grouped. 0x80 does not take a partner, so with "A" it needs
  // 2 ticks, but 0x81 does and needs 1, even when the partner is a line feed. A zero byte uses a
  // tick although it adds nothing: 3 ticks for "AB". In the numeric forms each byte has its own
  // tick and pairs are not joined. Literals are split before "A" because it would otherwise be
  // read as part of the hex escape.
  const Case cases[] = {
      {"line feed starts a line; CR stays on the first", 0, "Hi\r\nOK", "Hi\r\r\nOK", 6},
      {"A then LF after a clear", 0, "A\n", "A\r\n", 2},
      {"128 is one character", 0, "\x80", "\x80", 1},
      {"128 then A is two characters", 0,
       "\x80"
       "A",
       "\x80"
       "A",
       2},
      {"128 then LF is two lines", 0, "\x80\n", "\x80\r\n", 2},
      {"129 with 65 is one pair", 0,
       "\x81"
       "A",
       "\x81"
       "A",
       1},
      {"B0 A1 waiting together is one character", 0, "\xB0\xA1", "\xB0\xA1", 1},
      {"a zero byte appends nothing", 0, std::string("A\0B", 3), "AB", 3},
      {"a line feed as second byte of a pair breaks no line", 0, "\x81\n", "\x81\n", 1},
      {"hexadecimal", 1, std::string("\x00\x0A\xAB\xFF", 4), "00  0A  AB  FF  ", 4},
      {"decimal", 2, std::string("\x00\x07\x2A\xFF", 4), "000  007  042  255  ", 4},
      {"hexadecimal line feed is a value", 1, "\n\n", "0A  0A  ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The area is emptied for each row, since a change of form alone keeps the text already shown.
    form->T_ClearClick(form->T_Clear);
    ChooseMode(c.mode);
    comm->Receive(c.received);
    EXPECT_EQ(TickUntilEmpty(), c.ticks);
    EXPECT_EQ(Area(), c.area);
  }
}

TEST_F(ReceiveTest, ALeadByteWhosePartnerIsLateIsShownAloneAndThePartnerByItself) {
  comm->Receive("\xB0");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(Area(), "\xB0");
  comm->Receive("\xA1");
  form->Timer1Timer(form->Timer1);
  // These are the same bytes a joined pair would leave; the check between the two ticks is what
  // shows that the lead byte did not stay back for its partner.
  EXPECT_EQ(Area(), "\xB0\xA1");
  EXPECT_TRUE(comm->waiting.empty());
}

// The tick gives the partner of a lead byte up to 2 ms, asking the control to wait for input.
TEST_F(ReceiveTest, APartnerThatComesWhileTheTickWaitsIsJoinedToItsLeadByte) {
  comm->Receive("\xB0");
  // Becomes available when the tick calls WaitForInput, not before. The first "Input?" below
  // therefore takes the lead byte alone and the second one its partner, all within one tick.
  comm->arrivingDuringWait = "\xA1";
  comm->TakeLog();
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(Area(), "\xB0\xA1");
  EXPECT_EQ(comm->TakeLog(),
            (std::vector<std::string>{"InBufferCount?", "Input?", "WaitForInput(2)", "Input?"}));
}

TEST_F(ReceiveTest, ATickWithNothingWaitingChangesNothing) {
  // Off while the rows are filled, then on again, so the area stands at a row count that a tick
  // with a byte waiting would clear. With nothing waiting, the tick stops after asking for
  // InBufferCount.
  form->T_AutoClear->Checked = false;
  FillRows(63);
  form->T_AutoClear->Checked = true;
  comm->TakeLog();
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 63);
  EXPECT_EQ(comm->TakeLog(), std::vector<std::string>{"InBufferCount?"});
}

// "y" lands on the open 62nd row and changes no count. The line feed makes row 63, and the same
// tick clears the area, so the new row is never left standing.
TEST_F(ReceiveTest, AutoClearFiresOnTheTickThatMakesThe63rdRow) {
  FillRows(62);
  comm->Receive("y");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 62);
  comm->Receive("\n");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 0);
}

TEST_F(ReceiveTest, AutoClearCountsTheRowsALongLineWrapsOnto) {
  FillRows(62);
  int received = 0;
  while (form->DISPLAY->Lines->Count() > 0 && received < 10000) {
    // Between ticks the count is 62 or, after the clearing, 0: the tick whose character wraps onto
    // row 63 also clears it. The limit of 10000 keeps the loop finite if no wrap ever comes, and
    // the last check then fails.
    ASSERT_EQ(form->DISPLAY->Lines->Count(), 62);
    comm->Receive("w");
    form->Timer1Timer(form->Timer1);
    ++received;
  }
  EXPECT_GT(received, 10);  // the last line took many characters before it wrapped
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 0);
}

// With auto-clear off the limit is far higher: 4096 rows still stand, and row 4097 replaces the
// whole text with the notice. The notice ends without a line break, so the next value follows on
// its line. Hexadecimal form is chosen so that the second line feed appears as "0A  " and not as a
// new row.
TEST_F(ReceiveTest, PastTheRowLimitTheAreaShowsOnlyTheNoticeAndLaterValuesFollowIt) {
  const std::string notice = AnsiString("Trellan提醒您,数据太长,自动清空!").Bytes();
  form->T_AutoClear->Checked = false;
  FillRows(4096);
  comm->Receive("y");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 4096);
  comm->Receive("\n");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(Area(), notice);
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 1);
  ChooseMode(1);
  comm->Receive("\n");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(Area(), notice + "0A  ");
}

TEST_F(ReceiveTest, PausedWithBytesWaitingTheClearingRuleStillRunsButNoByteIsRead) {
  form->T_AutoClear->Checked = false;
  FillRows(63);
  form->T_StopClick(form->T_Stop);
  comm->Receive("AB");
  // Turned on last, when the rows, the pause and the waiting bytes are in place, so the one tick
  // below is the first to meet them all. The log shows no "Input?": clearing does not depend on
  // reading.
  form->T_AutoClear->Checked = true;
  comm->TakeLog();
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 0);
  EXPECT_EQ(comm->waiting.size(), 2u);
  EXPECT_EQ(comm->TakeLog(), std::vector<std::string>{"InBufferCount?"});
}

TEST_F(ReceiveTest, PauseKeepsWaitingBytesAndResumeShowsThemOldestFirst) {
  comm->TakeLog();
  form->T_StopClick(form->T_Stop);
  // Pausing an open port closes and reopens it. The caption names what the next click will do, not
  // the present state.
  EXPECT_EQ(comm->TakeLog(), (std::vector<std::string>{"PortOpen?", "PortOpen=0", "PortOpen=1"}));
  EXPECT_EQ(Utf8(form->T_Stop->Caption), "继续显示");
  comm->Receive("123");
  form->MSComm1Comm(comm);
  for (int tick = 0; tick < 5; ++tick) form->Timer1Timer(form->Timer1);
  EXPECT_EQ(Area(), "");
  // The notification is counted while paused, although none of the five ticks reads a byte.
  EXPECT_EQ(Utf8(form->RXCount->Caption), "RX:1");
  form->T_StopClick(form->T_Stop);
  EXPECT_EQ(Utf8(form->T_Stop->Caption), "停止显示");
  EXPECT_EQ(TickUntilEmpty(), 3);
  EXPECT_EQ(Area(), "123");
}

TEST_F(ReceiveTest, PausingAClosedPortTouchesNoPort) {
  form->U_OPENClick(form->U_OPEN);
  comm->TakeLog();
  form->T_StopClick(form->T_Stop);
  // A closed port is asked for its state and not reopened, yet the display still changes to
  // paused.
  EXPECT_EQ(comm->TakeLog(), std::vector<std::string>{"PortOpen?"});
  EXPECT_FALSE(Terminal.DisplayRunning);
  EXPECT_EQ(Utf8(form->T_Stop->Caption), "继续显示");
}

TEST_F(ReceiveTest, PauseWhoseReopeningFailsStaysRunning) {
  // With 0 openings left, the reopening inside the pause is refused. The error leaves the handler
  // with DisplayRunning and the caption unchanged, so the two still agree.
  comm->OpensBeforeRefusal = 0;
  EXPECT_THROW(form->T_StopClick(form->T_Stop), ESerialError);
  EXPECT_TRUE(Terminal.DisplayRunning);
  EXPECT_EQ(Utf8(form->T_Stop->Caption), "停止显示");
  EXPECT_TRUE(Terminal.PortEnabled);
}

TEST_F(ReceiveTest, NotificationsCountOncePerNotificationAndWrapAfter9999999) {
  comm->Receive("12345");
  form->MSComm1Comm(comm);
  EXPECT_EQ(Utf8(form->RXCount->Caption), "RX:1");
  EXPECT_EQ(TickUntilEmpty(), 5);
  // One step below the top: the notifications give 9999999, then 0, then 1. The counter goes by
  // notifications, not bytes, as the five bytes above count as one.
  Terminal.RxCount = 9999998;
  for (const char* caption : {"RX:9999999", "RX:0", "RX:1"}) {
    form->MSComm1Comm(comm);
    EXPECT_EQ(Utf8(form->RXCount->Caption), caption);
  }
}

TEST_F(ReceiveTest, CounterResetSetsBothCountersAndCaptionsToZero) {
  Terminal.RxCount = 12;
  Terminal.TxCount = 34;
  form->ClearTXRXClick(form->ClearTXRX);
  EXPECT_EQ(Terminal.RxCount, 0u);
  EXPECT_EQ(Terminal.TxCount, 0);
  EXPECT_EQ(Utf8(form->RXCount->Caption), "RX:0");
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:0");
}

TEST_F(ReceiveTest, FormatControlsRememberTheRadioChoice) {
  form->T_TypeSet->Checked = true;
  EXPECT_TRUE(form->T_Type_Hex->Enabled);
  EXPECT_TRUE(form->T_Type_Dec->Enabled);
  EXPECT_EQ(Terminal.DisplayMode, 1);
  form->T_Type_Dec->Checked = true;
  EXPECT_EQ(Terminal.DisplayMode, 2);
  form->T_TypeSet->Checked = false;
  EXPECT_EQ(Terminal.DisplayMode, 0);
  EXPECT_FALSE(form->T_Type_Hex->Enabled);
  // Unticking T_TypeSet disables the radio buttons but keeps their choice, which is why ticking it
  // again gives mode 2 and not the initial 1.
  EXPECT_TRUE(form->T_Type_Dec->Checked);
  form->T_TypeSet->Checked = true;
  EXPECT_EQ(Terminal.DisplayMode, 2);
}

TEST_F(ReceiveTest, AFormatChangeAppendsOnTheSameLine) {
  comm->Receive("A");
  TickUntilEmpty();
  ChooseMode(2);
  comm->Receive("\x07");
  TickUntilEmpty();
  // The value 7 is written as "007  " directly after the "A"; no break is put between the two
  // forms.
  EXPECT_EQ(Area(), "A007  ");
}

TEST_F(ReceiveTest, ClearWhilePausedEmptiesTheAreaAndKeepsTheCounters) {
  comm->Receive("AB");
  TickUntilEmpty();
  form->MSComm1Comm(comm);
  form->T_StopClick(form->T_Stop);
  form->T_ClearClick(form->T_Clear);
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 0);
  EXPECT_EQ(Utf8(form->RXCount->Caption), "RX:1");
}

// On the real event loop: paused with bytes waiting, the receive timer sleeps (it asks the
// control nothing); a click of T_AutoClear that makes a clearing rule apply, and resuming, wake
// it, and the tick they call for comes.
TEST_F(ReceiveTest, PausedWithBytesWaitingTheTimerSleepsUntilATickWouldChangeSomething) {
  form->T_AutoClear->Checked = false;
  FillRows(63);
  form->T_StopClick(form->T_Stop);
  comm->Receive("AB");
  // Gives the timer time to fall asleep. Ticks from this stretch are dropped with the log, and the
  // second 100 ms must then stay silent.
  PumpFor(100);
  comm->TakeLog();
  PumpFor(100);
  EXPECT_EQ(comm->TakeLog(), std::vector<std::string>{}) << "asleep while a tick changes nothing";
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 63);

  // A real click, followed by a check that it reached the box; a missed click would otherwise look
  // like a timer that did not wake.
  QTest::mouseClick(form->T_AutoClear->Widget(), Qt::LeftButton);
  ASSERT_TRUE(form->T_AutoClear->Checked);
  ASSERT_TRUE(PumpUntil([&] { return form->DISPLAY->Lines->Count() == 0; }));
  // The tick that cleared the area took no byte, so both are still there to be shown on resuming.
  EXPECT_EQ(comm->waiting.size(), 2u);

  form->T_StopClick(form->T_Stop);
  ASSERT_TRUE(PumpUntil([&] { return comm->waiting.empty(); }));
  EXPECT_EQ(Area(), "AB");
}

TEST_F(ReceiveTest, ATickMattersWhenItReadsAByteOrAClearingRuleApplies) {
  struct Case {
    const char* name;
    bool running, autoClear;
    int rows;
    std::string waiting;
    bool matters;
  };
  // The limits are tested on both sides: 62 rows stay and 63 are cleared with auto-clear on, 4096
  // stay and 4097 are cleared with it off. While paused, a waiting byte alone is no reason for a
  // tick.
  const Case cases[] = {
      {"nothing waiting", true, true, 1, "", false},
      {"running, a byte waiting", true, true, 1, "A", true},
      {"paused, within both limits", false, true, 62, "A", false},
      {"paused, past the auto-clear limit", false, true, 63, "A", true},
      {"paused, auto-clear off, 4096 rows", false, false, 4096, "A", false},
      {"paused, auto-clear off, past the row limit", false, false, 4097, "A", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    comm->waiting.clear();
    // T_StopClick toggles, so it is called when the state differs from the wanted one; calling it
    // for each row would alternate between running and paused.
    if (Terminal.DisplayRunning != c.running) form->T_StopClick(form->T_Stop);
    form->T_AutoClear->Checked = c.autoClear;
    FillRows(c.rows);
    comm->Receive(c.waiting);
    EXPECT_EQ(form->ReceiveTickMatters(), c.matters);
  }
}
