// Port configuration and opening, over the recording serial stand-in: the accesses of
// ApplyPortSettings in each state, the two messages, the settings strings the boxes produce, and
// the open/close button.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "fixtures/MainWindow.h"
#include "fixtures/SerialFixture.h"

namespace {
// The expected lists in PortTest are built from these three properties: "PortOpen?" is a read,
// "PortOpen=0" a write with its value. Asking the log for them by name keeps the accesses of the
// receive side out of the comparisons.
const std::vector<std::string> kPortAccesses = {"PortOpen", "Settings", "CommPort"};
}

// Start-up has already opened the port when a test body begins, so the starting state is open,
// wanted open (Terminal.PortEnabled) and set to 9600,N,8,1 on port 1. A test then works a handler
// or ApplyPortSettings and compares the order of accesses as well as the end state, because the
// order is what the device would see.
class PortTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Drops what start-up itself logged; otherwise the exact lists below would begin with the
    // first opening.
    comm->TakeLog();
  }
  // Taking the log also empties it, so a second call in a test returns what happened since the
  // first one.
  std::vector<std::string> Accesses() { return comm->TakeLog(kPortAccesses); }
};

// The port reads open, so it is closed before its settings change. The opening is then followed by
// one more close and open, which is why two "PortOpen=1" appear.
TEST_F(PortTest, ReapplyingAnOpenPortClosesSetsOpensClosesAndOpens) {
  ApplyPortSettings();
  EXPECT_EQ(Accesses(),
            (std::vector<std::string>{"PortOpen?", "PortOpen=0", "Settings=9600,N,8,1",
                                      "CommPort=1", "PortOpen=1", "PortOpen=0", "PortOpen=1"}));
  EXPECT_TRUE(comm->open);
}

// A re-apply opens the port even when the user has closed it, and the last "PortOpen=0" restores
// the user's choice. There is no close before "Settings" because the first read already says
// closed.
TEST_F(PortTest, ReapplyingAPortClosedByTheUserOpensTwiceAndEndsClosed) {
  form->U_OPENClick(form->U_OPEN);
  EXPECT_EQ(Accesses(), (std::vector<std::string>{"PortOpen?", "PortOpen=0"}));
  form->U_Bond->ItemIndex = 12;
  form->U_BondChange(form->U_Bond);
  EXPECT_EQ(Accesses(),
            (std::vector<std::string>{"PortOpen?", "Settings=115200,N,8,1", "CommPort=1",
                                      "PortOpen=1", "PortOpen=0", "PortOpen=1", "PortOpen=0"}));
  EXPECT_FALSE(comm->open);
  EXPECT_EQ(form->U_Status->BrushColor, clBlack);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "打开串口");
}

TEST_F(PortTest, WantedButNotOpenEndsOpen) {
  comm->open = false;  // as after a reopening that failed
  ApplyPortSettings();
  EXPECT_EQ(Accesses(), (std::vector<std::string>{"PortOpen?", "Settings=9600,N,8,1", "CommPort=1",
                                                  "PortOpen=1", "PortOpen=0", "PortOpen=1"}));
  EXPECT_TRUE(comm->open);
}

TEST_F(PortTest, RefusedSettingsAreReportedAndThePortOpensWithTheFormerOnes) {
  // Refuses a text that starts with a comma, which is what an empty baud part gives: index -1
  // turns "9600,N,8,1" into ",N,8,1". The refusal does not stop the opening, and the control keeps
  // its earlier text.
  comm->RefuseSettings = [](const AnsiString& text) { return text.Bytes()[0] == ','; };
  form->U_Bond->ItemIndex = -1;
  form->U_BondChange(form->U_Bond);
  EXPECT_EQ(boxes, (std::vector<ShownBox>{{BoxKind::Message, "设置不正确!请检查...", "系统错误"}}));
  EXPECT_EQ(Utf8(comm->settings), "9600,N,8,1");
  EXPECT_TRUE(comm->open);
  EXPECT_TRUE(Terminal.PortEnabled);
  // The refused text stays: the next re-apply refuses again.
  form->U_StopChange(form->U_Stop);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(PortTest, OpenFailureMarksThePortClosedBeforeItsMessage) {
  comm->RefuseOpen = true;
  // Both start values are the opposite of what is expected below, so the test also fails if the
  // hook never runs.
  bool enabledWhileBoxOpen = true;
  TColor lampWhileBoxOpen = 0;
  // Runs while the message is up, when events can still reach the window. By then PortEnabled must
  // already be false, whereas the lamp is still red and turns black after the box is closed.
  whileBoxOpen = [&] {
    enabledWhileBoxOpen = Terminal.PortEnabled;
    lampWhileBoxOpen = form->U_Status->BrushColor;
  };
  form->U_Check->ItemIndex = 2;
  form->U_CheckChange(form->U_Check);
  // The second line is the control's own account of the cause.
  EXPECT_EQ(boxes, (std::vector<ShownBox>{{BoxKind::Message,
                                           "该串口不存在或串口被占用!请检查...\n"
                                           "COM port cannot be opened",
                                           "系统错误"}}));
  EXPECT_FALSE(enabledWhileBoxOpen);
  EXPECT_EQ(lampWhileBoxOpen, clRed);
  EXPECT_EQ(form->U_Status->BrushColor, clBlack);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "打开串口");
  // The list ends at the refused "PortOpen=1": after a failed first opening there is no second
  // close and open.
  EXPECT_EQ(Accesses(), (std::vector<std::string>{"PortOpen?", "PortOpen=0", "Settings=9600,E,8,1",
                                                  "CommPort=1", "PortOpen=1"}));
}

TEST_F(PortTest, EachSettingsBoxStoresItsSelectedItemOrNothing) {
  struct Case {
    TComboBox* box;
    // The row calls the box's own OnChange, so it covers the wiring as well as the handler.
    TNotifyEvent* change;
    int index;
    std::string settings;
    int port;
  };
  // The rows build on each other, so their order matters. Index 0 of U_Check and index 6 of U_Bond
  // put N and 9600 back, while 5 data bits and 2 stop bits stay for the rows after them. The port
  // number is the index plus one: 15 gives 16, and no selection, -1, gives 0.
  const Case cases[] = {
      {form->U_Check, &form->U_Check->OnChange, 2, "9600,E,8,1", 1},
      {form->U_Check, &form->U_Check->OnChange, 3, "9600,S,8,1", 1},
      {form->U_Check, &form->U_Check->OnChange, 4, "9600,M,8,1", 1},
      {form->U_Check, &form->U_Check->OnChange, -1, "9600,,8,1", 1},
      {form->U_Check, &form->U_Check->OnChange, 0, "9600,N,8,1", 1},
      {form->U_Bond, &form->U_Bond->OnChange, -1, ",N,8,1", 1},
      {form->U_Bond, &form->U_Bond->OnChange, 6, "9600,N,8,1", 1},
      {form->U_Data, &form->U_Data->OnChange, -1, "9600,N,,1", 1},
      {form->U_Data, &form->U_Data->OnChange, 0, "9600,N,5,1", 1},
      {form->U_Stop, &form->U_Stop->OnChange, -1, "9600,N,5,", 1},
      {form->U_Stop, &form->U_Stop->OnChange, 1, "9600,N,5,2", 1},
      {form->U_Port, &form->U_Port->OnChange, 15, "9600,N,5,2", 16},
      {form->U_Port, &form->U_Port->OnChange, -1, "9600,N,5,2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings + " port " + std::to_string(c.port));
    c.box->ItemIndex = c.index;
    (*c.change)(c.box);
    std::vector<std::string> accesses = Accesses();
    // Looks for the one entry instead of comparing the whole list; the order of accesses is
    // covered by the tests above.
    EXPECT_NE(std::find(accesses.begin(), accesses.end(), "Settings=" + c.settings),
              accesses.end());
    EXPECT_NE(std::find(accesses.begin(), accesses.end(), "CommPort=" + std::to_string(c.port)),
              accesses.end());
    EXPECT_EQ(Terminal.PortNumber, c.port);
  }
}

TEST_F(PortTest, TypingADigitAfter9600LeavesNoBaudSelected) {
  form->Show();
  auto* combo = static_cast<QComboBox*>(form->U_Bond->Widget());
  combo->lineEdit()->setFocus();
  // Moves the cursor to the end without selecting, so the key gives "96001" instead of replacing
  // the text. That matches no item, and the baud part becomes empty rather than 96001.
  combo->lineEdit()->end(false);
  QTest::keyClick(combo->lineEdit(), Qt::Key_1);
  EXPECT_EQ(form->U_Bond->ItemIndex, -1);
  EXPECT_EQ(Terminal.BaudText, AnsiString());
  std::vector<std::string> accesses = Accesses();
  EXPECT_NE(std::find(accesses.begin(), accesses.end(), "Settings=,N,8,1"), accesses.end());
}

TEST_F(PortTest, OpenButtonTwiceClosesThenReopensWithTheCurrentSettings) {
  form->U_OPENClick(form->U_OPEN);
  EXPECT_FALSE(Terminal.PortEnabled);
  EXPECT_FALSE(comm->open);
  EXPECT_EQ(form->U_Status->BrushColor, clBlack);
  form->U_OPENClick(form->U_OPEN);
  EXPECT_TRUE(Terminal.PortEnabled);
  EXPECT_TRUE(comm->open);
  EXPECT_EQ(form->U_Status->BrushColor, clRed);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "关闭串口");
  // The first two entries are the closing click. The second click reads PortOpen twice, once
  // before the re-apply and once at its start, and then runs the full sequence of opening, closing
  // and opening.
  EXPECT_EQ(Accesses(), (std::vector<std::string>{"PortOpen?", "PortOpen=0", "PortOpen?",
                                                  "PortOpen?", "Settings=9600,N,8,1", "CommPort=1",
                                                  "PortOpen=1", "PortOpen=0", "PortOpen=1"}));
}

TEST_F(PortTest, RefusedReopeningIsNotCaughtAndLeavesThePortWantedButClosed) {
  comm->OpensBeforeRefusal = 1;  // the first opening works, the reopening 10 ms later fails
  // Unlike a refused first opening, this one shows no message and leaves PortEnabled true: the
  // error goes to the caller. The result is the state that WantedButNotOpenEndsOpen starts from.
  EXPECT_THROW(ApplyPortSettings(), ESerialError);
  EXPECT_FALSE(comm->open);
  EXPECT_TRUE(Terminal.PortEnabled);
  EXPECT_EQ(form->U_Status->BrushColor, clRed);
}

// The control stops watching for a vanished device only when it is told: a port that reads
// closed because its device is away is still closed by the button.
TEST_F(PortTest, OpenButtonClosesAPortWhoseDeviceIsAway) {
  comm->open = false;
  comm->away = true;
  form->U_OPENClick(form->U_OPEN);
  EXPECT_EQ(Accesses(), (std::vector<std::string>{"PortOpen?", "PortOpen=0"}));
  EXPECT_FALSE(Terminal.PortEnabled);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "打开串口");
}

// With the real control: the box says on its second line which device and why.
class PortOpeningTest : public MainWindowTest {
 protected:
  // The flags are set in the constructor because gtest runs it before SetUp. Start-up is put off
  // so that each case can link COM1 first; opening the port is part of Start.
  PortOpeningTest() {
    useRealComm = true;
    startInSetUp = false;
  }
  PortTable table;
  PtyPair pty;
};

TEST_F(PortOpeningTest, AFailedOpeningNamesTheDeviceAndTheCause) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string cause;
  };
  // Declared outside the cases because the second one fills it and the port must stay held while
  // Start tries to open the same device.
  std::unique_ptr<TMSComm> holder;
  const Case cases[] = {
      {"missing", [&] { table.Link(1, "/dev/ttyTrellanGone"); },
       "Cannot open COM1 (/dev/ttyTrellanGone): the device does not exist"},
      {"in use",
       [&] {
         table.Link(1, pty.SlavePath());
         holder = std::make_unique<TMSComm>(nullptr);
         holder->CommPort = 1;
         holder->PortOpen = true;
       },
       "Cannot open COM1 (" + pty.SlavePath() + "): the device is in use by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "该串口不存在或串口被占用!请检查...\n" + c.cause);
    EXPECT_FALSE(Terminal.PortEnabled);
    // The next round needs a fresh start: without clearing the boxes it would count two, and
    // without a new TerminalState it would begin with the PortEnabled this round left behind.
    delete Form2;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    boxes.clear();
    Terminal = TerminalState{};
  }
}
