// The text caret blinks while the window is in use, rests steady and visible after the time
// without input, and blinks again at the next key or mouse input: real widgets, real input
// events, the caret read from what the widget draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/internal/CaretBlink.h"

namespace {

void RunLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Whether the widget draws its caret now: a dark pixel where the caret is.
bool CaretDrawn(QWidget* field) {
  // A text area tells the place in its viewport, a frame inside the widget: a few pixels either
  // side, but inside the frame, which a focused field draws in a dark colour too. The fields are
  // empty, so nothing else is drawn there.
  const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle)
                          .toRect()
                          .adjusted(-2, 0, 2, 0)
                          .intersected(field->rect().adjusted(2, 2, -2, -2));
  const QImage image = field->grab().toImage();
  for (int y = caret.top(); y <= caret.bottom(); ++y) {
    for (int x = caret.left(); x <= caret.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 100) return true;
    }
  }
  return false;
}

struct Seen {
  bool shown = false;
  bool hidden = false;
};

// What the caret did over ms milliseconds, looked at every 20 ms.
Seen WatchCaret(QWidget* field, int ms) {
  Seen seen;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    (CaretDrawn(field) ? seen.shown : seen.hidden) = true;
    RunLoopFor(20);
  }
  return seen;
}

constexpr int kFlashTime = 200;  // on 100 ms, off 100 ms
constexpr int kRestAfter = 1500;

class CaretBlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    formerFlashTime_ = QApplication::cursorFlashTime();
    InstallCaretBlink();                       // as the application object does; once only
    QTest::keyClick(&window_, Qt::Key_Shift);  // input: blinking, whatever came before
    QApplication::setCursorFlashTime(kFlashTime);
    SetCaretRestAfter(kRestAfter);
    window_.resize(300, 200);
  }
  void TearDown() override {
    SetCaretRestAfter(kCaretRestMilliseconds);
    QTest::keyClick(&window_, Qt::Key_Shift);
    QApplication::setCursorFlashTime(formerFlashTime_);
  }

  QWidget* Focused(QWidget* field) {
    field->setParent(&window_);
    field->setGeometry(10, 10, 200, field->sizeHint().height());
    field->show();
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    field->setFocus();
    RunLoopFor(50);
    EXPECT_TRUE(field->hasFocus());
    return field;
  }

  QWidget window_;
  int formerFlashTime_ = 0;
};

TEST_F(CaretBlinkTest, CaretRestsShownAfterTheTimeWithoutInputAndBlinksAgainAtInput) {
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    std::function<void(QWidget*)> input;
  };
  const Case cases[] = {
      {"text area, key", [] { return new QPlainTextEdit(); },
       [](QWidget* field) { QTest::keyClick(field, Qt::Key_End); }},
      {"edit field, key", [] { return new QLineEdit(); },
       [](QWidget* field) { QTest::keyClick(field, Qt::Key_End); }},
      {"text area, mouse", [] { return new QPlainTextEdit(); },
       [](QWidget* field) {
         QTest::mouseClick(static_cast<QPlainTextEdit*>(field)->viewport(), Qt::LeftButton, {},
                           QPoint(150, 60));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* field = Focused(c.make());
    c.input(field);
    const Seen blinking = WatchCaret(field, 600);
    EXPECT_TRUE(blinking.shown && blinking.hidden) << "blinks while in use";

    RunLoopFor(kRestAfter);
    const Seen resting = WatchCaret(field, 600);
    EXPECT_TRUE(resting.shown && !resting.hidden) << "rests steady and shown";

    c.input(field);
    const Seen again = WatchCaret(field, 600);
    EXPECT_TRUE(again.shown && again.hidden) << "blinks again after input";
    delete field;
  }
}

}  // namespace
