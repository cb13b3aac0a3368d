// Manual and periodic sending over the recording serial stand-in: the writes a send makes, the
// TX counter, a write that fails part-way, the period field's validation (set by code and typed),
// the check box that runs the timer, and the tick handler's choice between file and manual send.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "fixtures/MainWindow.h"

namespace {
// Names the kind of log entry Outputs() asks for, so the expected lists hold just the writes.
const std::vector<std::string> kOutputs = {"Output"};
// A caption no send could produce. If a send without bytes rewrote the counter, even with the same
// number, this text would be gone.
const AnsiString kUntouched = "untouched";
}  // namespace

// The helpers drain the recording control: Outputs() and Sent() each return what has come in since
// they were last called, so a test can look at one send after another.
class TransmitTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Set-up talks to the control too. Its entries are dropped here so that they are not taken for
    // the test's own.
    comm->TakeLog();
  }
  // Takes raw bytes rather than UTF-8, so "\xB0\xA1" reaches the send area as exactly those two
  // bytes.
  void SetSendText(const std::string& bytes) {
    form->Send_Box->Text = AnsiString::FromBytes(bytes);
  }
  // Goes through Dispatch, as a user's click does: an exception from the handler ends as an error
  // box in boxes. Calling the handler directly would let it out into the test.
  void ClickSend() { Application->Dispatch(form->Send_Button->OnClick, form->Send_Button); }
  std::vector<std::string> Outputs() { return comm->TakeLog(kOutputs); }
  std::string Sent() {
    const std::vector<std::uint8_t> sent = comm->TakeSent();
    return std::string(sent.begin(), sent.end());
  }
  // The period field's text as a code change; returns the conversion error's text, if any.
  std::string SetPeriodText(const AnsiString& text) {
    // Assigning the text runs OnChange before the assignment returns, so an error thrown by the
    // handler comes out here. The field keeps the new text even then.
    try {
      form->AutoSend_Time->Text = text;
    } catch (const EConvertError& error) {
      return Utf8(error.Message);
    }
    return "";
  }
};

TEST_F(TransmitTest, ManualSendWritesEveryByteButLineBreaksOneByteAtATime) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"two lines go out joined", "AB\r\nC", {"Output=41", "Output=42", "Output=43"}},
      {"a double-byte character is two writes", "\xB0\xA1", {"Output=B0", "Output=A1"}},
      {"lone CR and LF are skipped too", "\rX\n", {"Output=58"}},
      {"an empty area writes nothing", "", {}},
      {"line breaks alone write nothing", "\r\n\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSendText(c.text);
    // Starts above zero to show that a send adds to the counter: three bytes take it from 10 to 13
    // and the caption to "TX:13".
    Terminal.TxCount = 10;
    form->TXCount->Caption = kUntouched;
    ClickSend();
    EXPECT_EQ(Outputs(), c.writes);  // each entry is one write of a one-byte array
    EXPECT_EQ(Terminal.TxCount, 10 + static_cast<int>(c.writes.size()));
    if (c.writes.empty()) {
      EXPECT_EQ(Utf8(form->TXCount->Caption), Utf8(kUntouched));
    } else {
      EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:" + std::to_string(Terminal.TxCount));
    }
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(TransmitTest, ClosedPortSendsNothingAndSaysNothing) {
  struct Case {
    const char* name;
    std::function<void()> makeUnavailable;
  };
  const Case cases[] = {
      {"closed by the user", [&] { form->U_OPENClick(form->U_OPEN); }},
      {"device away",
       [&] {
         comm->open = false;
         comm->away = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both flags are set again for each case. The second case needs PortEnabled true, so that the
    // control's own closed state is what stops the send.
    Terminal.PortEnabled = true;
    comm->open = true;
    c.makeUnavailable();
    comm->TakeLog();
    SetSendText("AB");
    ClickSend();
    // A tick in manual mode must be as quiet as the button. Called directly, an error here would
    // fail the test instead of becoming a box.
    form->Timer2Timer(form->Timer2);
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(Terminal.TxCount, 0);
    EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:0");
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(TransmitTest, AfterACounterResetOneByteShowsTX1) {
  SetSendText("AB");
  ClickSend();
  ASSERT_EQ(Utf8(form->TXCount->Caption), "TX:2");
  // The reset has to clear the number as well as the caption. With the caption alone cleared, the
  // next byte would show "TX:3".
  form->ClearTXRXClick(form->ClearTXRX);
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:0");
  SetSendText("A");
  ClickSend();
  EXPECT_EQ(Terminal.TxCount, 1);
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:1");
}

TEST_F(TransmitTest, CounterGoesPastTheReceiveCountersLimit) {
  // The receive counter stays within 0..9999999, while TxCount has no such limit, so one more byte
  // gives 10000000.
  Terminal.TxCount = 9999999;
  SetSendText("A");
  ClickSend();
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:10000000");
}

TEST_F(TransmitTest, FailingWriteEndsTheSendAtThatByteAndReachesTheErrorDisplay) {
  // Two writes succeed and the third is refused; -1 further down turns the refusal off.
  comm->FailOutputAfter = 2;
  SetSendText("ABCD");
  ClickSend();
  // The log also holds the refused attempt at C, while Sent() and the counter cover just A and B.
  // D is not tried at all.
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"Output=41", "Output=42", "Output=43"}));
  EXPECT_EQ(Sent(), "AB");
  EXPECT_EQ(Terminal.TxCount, 2);
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:2");
  EXPECT_EQ(boxes, (std::vector<ShownBox>{{BoxKind::Error, "output refused", "Trellan"}}));

  // Called directly, the error goes on to the caller; the next send starts from the first byte.
  comm->FailOutputAfter = 1;
  EXPECT_THROW(form->Timer2Timer(form->Timer2), ESerialError);
  EXPECT_EQ(Sent(), "A");
  comm->FailOutputAfter = -1;
  form->Timer2Timer(form->Timer2);
  EXPECT_EQ(Sent(), "ABCD");
  // The counter keeps the bytes of broken sends: 2 from the click, 1 from the failed tick and 4
  // from the full one.
  EXPECT_EQ(Terminal.TxCount, 7);
}

TEST_F(TransmitTest, PeriodTextsSetByCode) {
  struct Case {
    std::string text;  // UTF-8
    int interval;
    std::string field;
    std::vector<ShownBox> boxes;
    std::string conversionError;
    int changeRuns;
  };
  const std::vector<ShownBox> digitMessage = {{BoxKind::Message, "请输入数字!", "输入错误"}};
  const std::vector<ShownBox> rangeMessage = {
      {BoxKind::Message, "定时范围:1~65535(ms)", "数据溢出"}};
  // Differs from both 999 and the fallback 1000, so an interval left alone cannot be mistaken for
  // one that was set.
  const int kept = 1234;
  // The outcomes show the order of the checks: digits, then conversion, then range. "12a" fails
  // the first. An empty text has no wrong character, so it fails at the conversion, as does
  // 99999999999, which is too big for an int. 65536 converts but is out of range. 4294967297 is
  // 2^32 + 1 and would pass as 1 if it were cut to 32 bits.
  const Case cases[] = {
      {"1", 1, "1", {}, "", 1},
      {"65535", 65535, "65535", {}, "", 1},
      {"007", 7, "007", {}, "", 1},
      {"0", 1000, "1000", rangeMessage, "", 2},
      {"65536", 1000, "1000", rangeMessage, "", 2},
      {"2147483647", 1000, "1000", rangeMessage, "", 2},
      {"12a", 1000, "1000", digitMessage, "", 2},
      {"-5", 1000, "1000", digitMessage, "", 2},
      {"+5", 1000, "1000", digitMessage, "", 2},
      {" 5", 1000, "1000", digitMessage, "", 2},
      {"１２", 1000, "1000", digitMessage, "", 2},
      {"", kept, "", {}, "'' is not a valid integer value", 1},
      {"99999999999", kept, "99999999999", {}, "'99999999999' is not a valid integer value", 1},
      {"4294967297", kept, "4294967297", {}, "'4294967297' is not a valid integer value", 1},
  };
  std::vector<std::string> fieldWhileBoxOpen;
  whileBoxOpen = [&] { fieldWhileBoxOpen.push_back(Utf8(form->AutoSend_Time->Text)); };
  int changeRuns = 0;
  const TNotifyEvent change = form->AutoSend_Time->OnChange;
  // Wraps the bound handler instead of replacing it, so the validation still runs while its calls
  // are counted. A reset to 1000 changes the text again and makes the count 2.
  form->AutoSend_Time->OnChange = TNotifyEvent("counted", [&](TObject* sender) {
    ++changeRuns;
    change(sender);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE("period text '" + c.text + "'");
    // A valid text first, which clears away what the last case left. The interval is set after it
    // because this assignment itself sets the interval to 999.
    ASSERT_EQ(SetPeriodText("999"), "");
    form->Timer2->Interval = kept;
    boxes.clear();
    fieldWhileBoxOpen.clear();
    changeRuns = 0;
    EXPECT_EQ(SetPeriodText(c.text), c.conversionError);
    EXPECT_EQ(form->Timer2->Interval, c.interval);
    EXPECT_EQ(Utf8(form->AutoSend_Time->Text), c.field);
    EXPECT_EQ(boxes, c.boxes);
    // The bad text stands until the box is closed; the reset then runs the handler once more.
    EXPECT_EQ(fieldWhileBoxOpen, std::vector<std::string>(c.boxes.size(), c.text));
    EXPECT_EQ(changeRuns, c.changeRuns);
    // Accepting or correcting a period must not start the sending; that is left to the check box.
    EXPECT_FALSE(form->Timer2->Enabled);
  }
}

TEST_F(TransmitTest, TypedPeriodTextsGoThroughTheErrorDisplay) {
  form->Show();
  // Keys go to the real Qt widget, so an error takes the user's path to the error display and is
  // not thrown at the test.
  auto* edit = static_cast<QLineEdit*>(form->AutoSend_Time->Widget());
  edit->setFocus();
  edit->end(false);
  struct Step {
    Qt::Key key;
    std::string fieldAfter;
    int interval;
    std::vector<ShownBox> boxes;
  };
  // Each step builds on the field the last one left, starting from "1000". Emptying the field
  // keeps interval 1. Typing 0 gives "0", which is out of range and becomes 1000, and a letter
  // after that makes the text invalid and brings 1000 back.
  const Step steps[] = {
      {Qt::Key_Backspace, "100", 100, {}},
      {Qt::Key_Backspace, "10", 10, {}},
      {Qt::Key_Backspace, "1", 1, {}},
      {Qt::Key_Backspace, "", 1, {{BoxKind::Error, "'' is not a valid integer value", "Trellan"}}},
      {Qt::Key_0, "1000", 1000, {{BoxKind::Message, "定时范围:1~65535(ms)", "数据溢出"}}},
      {Qt::Key_X, "1000", 1000, {{BoxKind::Message, "请输入数字!", "输入错误"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("field after the key '" + step.fieldAfter + "'");
    boxes.clear();
    // The next key has to act at the end of the text, wherever a reset has left the caret.
    edit->end(false);
    QTest::keyClick(edit, step.key);
    EXPECT_EQ(Utf8(form->AutoSend_Time->Text), step.fieldAfter);
    EXPECT_EQ(form->Timer2->Interval, step.interval);
    EXPECT_EQ(boxes, step.boxes);
  }
}

TEST_F(TransmitTest, TickingAutoSendEnablesTheTimerBeforeTakingThePeriod) {
  ASSERT_EQ(SetPeriodText("250"), "");
  SetSendText("AB");
  form->Auto_Send->Checked = true;
  EXPECT_TRUE(form->Timer2->Enabled);
  EXPECT_EQ(form->Timer2->Interval, 250);
  EXPECT_TRUE(Outputs().empty());  // the first send comes one period later
  form->Auto_Send->Checked = false;
  EXPECT_FALSE(form->Timer2->Enabled);

  // An empty field fails the conversion after the timer was enabled: it runs at the old period.
  ASSERT_EQ(SetPeriodText(""), "'' is not a valid integer value");
  // Setting Checked runs the click handler, whose exception comes out of the assignment. The tick
  // itself is not taken back.
  EXPECT_THROW(form->Auto_Send->Checked = true, EConvertError);
  EXPECT_TRUE(form->Auto_Send->Checked);
  EXPECT_TRUE(form->Timer2->Enabled);
  EXPECT_EQ(form->Timer2->Interval, 250);

  // The same from a click of the user: the error reaches the error display.
  form->Auto_Send->Checked = false;
  form->Show();
  QTest::mouseClick(form->Auto_Send->Widget(), Qt::LeftButton);
  EXPECT_EQ(
      boxes,
      (std::vector<ShownBox>{{BoxKind::Error, "'' is not a valid integer value", "Trellan"}}));
  EXPECT_TRUE(form->Auto_Send->Checked);
  EXPECT_TRUE(form->Timer2->Enabled);
  EXPECT_EQ(form->Timer2->Interval, 250);
}

TEST_F(TransmitTest, TickSendsTheFileByteOnlyWhileFileSendingAndPortEnabled) {
  struct Case {
    bool fileSending;
    bool portEnabled;
    std::string sent;
    int position;
  };
  // PortEnabled gates both ways of sending, and FileSending picks one. Manual sending writes "XY"
  // and leaves the position at 1; file sending takes the single byte at position 1 of the same
  // send area and moves on to 2.
  const Case cases[] = {
      {false, true, "XY", 1},
      {true, true, "X", 2},
      {true, false, "", 1},
      {false, false, "", 1},
  };
  SetSendText("XY");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("file sending ") + (c.fileSending ? "on" : "off") + ", port " +
                 (c.portEnabled ? "enabled" : "disabled"));
    Terminal.FileSending = c.fileSending;
    Terminal.PortEnabled = c.portEnabled;
    // Put back each time, as the file case moves it to 2.
    Terminal.FileSendPos = 1;
    form->Timer2Timer(form->Timer2);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Terminal.FileSendPos, c.position);
  }
}

// The real timer and event loop: counts of sends, with generous waits and no timing asserted.
TEST_F(TransmitTest, PeriodicSendingPicksUpEditsAndStopsWhenUnticked) {
  ASSERT_EQ(SetPeriodText("5"), "");
  SetSendText("AB");
  form->Auto_Send->Checked = true;
  std::string sent;
  // Each poll drains the control into sent, and the event loop runs between polls so that the
  // timer can fire. More than four bytes may have arrived, hence the comparison of the first four.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (sent += Sent()).size() >= 4; }, 10000));
  EXPECT_EQ(sent.substr(0, 4), "ABAB");
  SetSendText("C");
  sent.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return (sent += Sent()).size() >= 2; }, 10000));
  // The last poll drained the old bytes and no tick can run before the edit, so not a single A or
  // B may appear.
  EXPECT_EQ(sent, std::string(sent.size(), 'C'));
  form->Auto_Send->Checked = false;
  // Drops what was sent before the untick. The wait that follows is ten periods long.
  Sent();
  QTest::qWait(50);
  EXPECT_EQ(Sent(), "");
}

TEST_F(TransmitTest, NewPeriodRestartsARunningTimer) {
  ASSERT_EQ(SetPeriodText("60000"), "");
  SetSendText("A");
  form->Auto_Send->Checked = true;
  QTest::qWait(20);
  ASSERT_EQ(Sent(), "");
  // If the running timer kept its old 60-second wait, three sends could not arrive within the ten
  // seconds allowed.
  ASSERT_EQ(SetPeriodText("2"), "");
  std::string sent;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (sent += Sent()).size() >= 3; }, 10000));
}

TEST_F(TransmitTest, FailingWriteOnATickLeavesTheTimerRunning) {
  ASSERT_EQ(SetPeriodText("2"), "");
  SetSendText("ABC");
  comm->FailOutputAfter = 1;
  form->Auto_Send->Checked = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 10000));
  EXPECT_EQ(boxes[0], (ShownBox{BoxKind::Error, "output refused", "Trellan"}));
  // The timer was not stopped by the error, so a later tick gets all three bytes through.
  comm->FailOutputAfter = -1;
  std::string sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (sent += Sent()).size() >= 4; }, 10000));
  EXPECT_TRUE(form->Timer2->Enabled);
  EXPECT_EQ(sent.substr(0, 4), "AABC");  // the failed tick sent A; the next starts again at A
}

TEST_F(TransmitTest, PeriodicSendingGoesOnAtTheOldPeriodWhileAPeriodMessageIsOpen) {
  ASSERT_EQ(SetPeriodText("2"), "");
  SetSendText("A");
  form->Auto_Send->Checked = true;
  std::size_t sentWhileOpen = 0;
  int intervalWhileOpen = 0;
  // Runs inside the assignment of "0" below, while the handler waits for its box. The event loop
  // turns in here, so ticks keep sending at 2 ms. The interval becomes 1000 when the box has
  // closed and the handler resets the field.
  whileBoxOpen = [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return (sentWhileOpen += Sent().size()) >= 3; }, 10000));
    intervalWhileOpen = form->Timer2->Interval;
  };
  ASSERT_EQ(SetPeriodText("0"), "");
  EXPECT_GE(sentWhileOpen, 3u);
  EXPECT_EQ(intervalWhileOpen, 2);
  EXPECT_EQ(form->Timer2->Interval, 1000);
  EXPECT_TRUE(form->Timer2->Enabled);
}
