// Start-up: the serial start-up's accesses in order, the window's start state, a port that cannot
// be opened, and a start-up whose main window cannot be built.
#include "app/Startup.h"

#include <gtest/gtest.h>

#include "fixtures/MainWindow.h"

// Each fixture here decides, before the base set-up runs, how far the program has started when a
// test body begins. The plain one lets the base start it, so its tests only inspect the control's
// log, the widgets and the Terminal state left behind. The port-taken one installs a refusing
// control first, and the failed one holds the start back so that the test can replace the
// control's maker and call RunTrellan itself.
class StartupTest : public MainWindowTest {};

TEST_F(StartupTest, SerialStartUpWritesTheControlInOrderThenOpensThePort) {
  // The whole log is compared, so repeats count too: CommPort is written twice, and the port is
  // opened, closed and opened again, ending open.
  const std::vector<std::string> expected = {
      "InputLen=1",          "InBufferSize=2048", "InBufferCount=0",  "OutBufferSize=512",
      "OutBufferCount=0",    "CommPort=1",        "InputMode=1",      "RThreshold=1",
      "SThreshold=0",        "InBufferCount=0",   "OutBufferCount=0", "PortOpen?",
      "Settings=9600,N,8,1", "CommPort=1",        "PortOpen=1",       "PortOpen=0",
      "PortOpen=1"};
  EXPECT_EQ(comm->TakeLog(), expected);
  EXPECT_TRUE(comm->open);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupTest, WindowStartsInItsStartState) {
  EXPECT_TRUE(AnsiString(form->DISPLAY->Text).IsEmpty());
  EXPECT_EQ(form->DISPLAY->Lines->Count(), 0);
  EXPECT_TRUE(AnsiString(form->Send_Box->Text).IsEmpty());
  EXPECT_EQ(Utf8(form->AutoSend_Time->Text), "1000");
  EXPECT_EQ(Utf8(form->Label10->Caption), "Morvath制作V1.2        ");
  EXPECT_FALSE(form->T_TypeSet->Checked);
  EXPECT_TRUE(form->T_Type_Hex->Checked);
  EXPECT_FALSE(form->T_Type_Hex->Enabled);
  EXPECT_FALSE(form->T_Type_Dec->Checked);
  EXPECT_FALSE(form->T_Type_Dec->Enabled);
  EXPECT_TRUE(form->T_AutoClear->Checked);
  EXPECT_FALSE(form->Auto_Send->Checked);
  EXPECT_FALSE(form->Send_Files->Enabled);
  EXPECT_TRUE(form->Send_Button->Enabled);
  EXPECT_TRUE(form->Timer1->Enabled);
  EXPECT_EQ(form->Timer1->Interval, 1);
  EXPECT_FALSE(form->Timer2->Enabled);
  EXPECT_EQ(form->Timer2->Interval, 1000);
  // Mode 0 holds although the hex button is checked: the hex click sets 1 during FormCreate, which
  // ends with 0 again.
  EXPECT_EQ(Terminal.DisplayMode, 0);
  EXPECT_TRUE(Terminal.PortEnabled);
  EXPECT_EQ(Utf8(form->RXCount->Caption), "RX:0");
  EXPECT_EQ(Utf8(form->TXCount->Caption), "TX:0");
  EXPECT_EQ(form->U_Status->BrushColor, clRed);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "关闭串口");
  EXPECT_FALSE(Form2->Showing());
}

// FormCreate run by hand on a freshly laid-out window, with its two code-raised handlers watched.
TEST_F(StartupTest, FormCreateRunsTheHexClickAndThePeriodChangeOnceEach) {
  TForm1* fresh = new TForm1(Application);
  TForm1* started = Form1;
  // The global points at the fresh window while FormCreate runs, and must be put back before the
  // fixture goes on using the started one.
  Form1 = fresh;
  fresh->CreateLayout();
  // A value other than 1000 makes the later check prove that the period change set the interval.
  fresh->Timer2->Interval = 5;
  std::vector<int> modeAfterHexClick;
  int periodChanges = 0;
  // The original handler is copied out first, because the wrapper that replaces it still has to
  // call it.
  TNotifyEvent hexClick = fresh->T_Type_Hex->OnClick;
  fresh->T_Type_Hex->OnClick = TNotifyEvent("watched", [&](TObject* sender) {
    hexClick(sender);
    // One entry per click, taken after the real handler, so comparing with {1} checks both the
    // count and the mode.
    modeAfterHexClick.push_back(Terminal.DisplayMode);
  });
  TNotifyEvent periodChange = fresh->AutoSend_Time->OnChange;
  fresh->AutoSend_Time->OnChange = TNotifyEvent("watched", [&](TObject* sender) {
    periodChange(sender);
    ++periodChanges;
  });
  fresh->FormCreate(fresh);
  EXPECT_EQ(modeAfterHexClick, std::vector<int>{1});
  EXPECT_EQ(periodChanges, 1);
  EXPECT_EQ(fresh->Timer2->Interval, 1000);
  EXPECT_FALSE(fresh->Timer2->Enabled);
  EXPECT_EQ(Terminal.DisplayMode, 0);
  delete fresh;
  Form1 = started;
}

class StartupWithPortTakenTest : public MainWindowTest {
 protected:
  // Set in the constructor because the start-up already runs inside SetUp.
  StartupWithPortTakenTest() {
    ConfigureComm = [](FakeComm& fake) { fake.RefuseOpen = true; };
  }
};

TEST_F(StartupWithPortTakenTest, ShowsTheOpenFailureAndStillFinishesTheStartUp) {
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (ShownBox{BoxKind::Message,
                                "该串口不存在或串口被占用!请检查...\nCOM port cannot be opened",
                                "系统错误"}));
  EXPECT_FALSE(Terminal.PortEnabled);
  EXPECT_EQ(form->U_Status->BrushColor, clBlack);
  EXPECT_EQ(Utf8(form->U_OPEN->Caption), "打开串口");
  // The same label and period as after a successful start show that the refusal did not cut the
  // start-up short.
  EXPECT_EQ(Utf8(form->Label10->Caption), "Morvath制作V1.2        ");
  EXPECT_EQ(Utf8(form->AutoSend_Time->Text), "1000");
}

class FailedStartUpTest : public MainWindowTest {
 protected:
  FailedStartUpTest() { startInSetUp = false; }
};

TEST_F(FailedStartUpTest, MainWindowThatCannotBeBuiltShowsOneErrorAndExitsNonZero) {
  TForm1::MakeComm = [](TComponent*) -> TMSComm* {
    throw Exception("serial control cannot be created");
  };
  EXPECT_NE(RunTrellan(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(boxes[0].text, "serial control cannot be created");
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(Form2, nullptr);
}

TEST_F(FailedStartUpTest, SomethingOtherThanAnErrorShowsAnEmptyErrorBox) {
  // An int carries no message, so the box text is empty.
  TForm1::MakeComm = [](TComponent*) -> TMSComm* { throw 42; };
  EXPECT_NE(RunTrellan(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (ShownBox{BoxKind::Error, "", "Trellan"}));
}
