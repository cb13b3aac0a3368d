// The settings boxes in the real window, with COM1 missing: moving the focus out of a box is no
// change of it, so it touches no port and shows no box, and the click that moved the focus does
// what it was meant to do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "fixtures/MainWindow.h"

namespace {

const std::vector<std::string> kPortAccesses = {"PortOpen", "Settings", "CommPort"};
// The second line is the stand-in control's cause.
const char kOpenFailure[] = "该串口不存在或串口被占用!请检查...\nCOM port cannot be opened";

class SettingsLeaveTest : public MainWindowTest {
 protected:
  void SetUp() override {
    startInSetUp = false;
    ConfigureComm = [](FakeComm& comm) { comm.RefuseOpen = true; };
    MainWindowTest::SetUp();
  }
};

TEST_F(SettingsLeaveTest, LeavingABoxTouchesNoPortAndShowsNoBox) {
  Start();
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_EQ(boxes[0].text, kOpenFailure);
  form->Show();
  QApplication::setActiveWindow(form->Widget());
  struct Row {
    TComboBox* box;
    const char* text;  // as at start: U_Port, U_Check and U_Data show an item with none selected
    int index;
  };
  const Row rows[] = {{form->U_Port, "COM1", -1},
                      {form->U_Bond, "9600", 6},
                      {form->U_Check, "NONE", -1},
                      {form->U_Data, "8", -1},
                      {form->U_Stop, "1", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    for (bool byTab : {false, true}) {
      boxes.clear();
      comm->TakeLog();
      QWidget* combo = row.box->Widget();
      combo->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(combo->hasFocus());
      if (byTab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      } else {
        QTest::mouseClick(form->DISPLAY->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
      }
      ASSERT_FALSE(combo->hasFocus());
      EXPECT_EQ(comm->TakeLog(kPortAccesses), std::vector<std::string>{});
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
      EXPECT_EQ(row.box->ItemIndex, row.index);
      EXPECT_EQ(Utf8(row.box->Text), row.text);
    }
  }
  EXPECT_FALSE(Terminal.PortEnabled);
}

// As a person does it: the real open-failure box is answered, then a click on "关闭程序", which
// takes the focus from U_Port, ends the program.
TEST_F(SettingsLeaveTest, CloseButtonEndsTheProgramAfterTheOpenFailureBox) {
  RealBoxAnswerer realBoxes;
  Start();
  ASSERT_EQ(realBoxes.shown, std::vector<std::string>{kOpenFailure});
  comm->TakeLog();

  bool focusWasOnPort = false;
  QTimer::singleShot(20, [&] {
    QApplication::setActiveWindow(form->Widget());
    form->U_Port->Widget()->setFocus(Qt::OtherFocusReason);
    focusWasOnPort = form->U_Port->Widget()->hasFocus();
    QTest::mouseClick(form->Close_Uart->Widget(), Qt::LeftButton);
  });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] { Application->Terminate(); });
  safety.start(10000);
  Application->Run();
  EXPECT_TRUE(safety.isActive()) << "the click on 关闭程序 did not end the program";
  EXPECT_TRUE(focusWasOnPort);
  EXPECT_FALSE(form->Showing());
  EXPECT_EQ(realBoxes.shown, std::vector<std::string>{kOpenFailure});
  EXPECT_EQ(comm->TakeLog(kPortAccesses), std::vector<std::string>{});
}

}  // namespace
