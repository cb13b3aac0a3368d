// The caret's rest: an event filter of the application watches for input, and a single-shot
// timer ends the blinking through the application's flash time, which every text control
// follows at once, focused or not.
#include "platform/internal/CaretBlink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

class CaretBlink : public QObject {
 public:
  explicit CaretBlink(int flashTime) : flashTime_(flashTime) {
    rest_.setSingleShot(true);
    connect(&rest_, &QTimer::timeout, this, [this] { RestIfIdle(); });
    lastInput_.start();
    rest_.start(restAfter_);
  }

  void SetRestAfter(int milliseconds) {
    restAfter_ = milliseconds;
    if (!resting_) rest_.start(std::max(0, restAfter_ - static_cast<int>(lastInput_.elapsed())));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
        Input();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Input comes many times a second while the mouse moves: it only notes the time, and the
  // rest timer, when it fires, waits on for what is left.
  void Input() {
    lastInput_.restart();
    if (!resting_) return;
    resting_ = false;
    QApplication::setCursorFlashTime(flashTime_);
    rest_.start(restAfter_);
  }

  void RestIfIdle() {
    const int left = restAfter_ - static_cast<int>(lastInput_.elapsed());
    if (left > 0) {
      rest_.start(left);
      return;
    }
    const int flashTime = QApplication::cursorFlashTime();
    if (flashTime >= 2) flashTime_ = flashTime;  // set while it blinked: kept for the next time
    resting_ = true;
    QApplication::setCursorFlashTime(0);  // a steady caret, shown
  }

  int flashTime_;
  int restAfter_ = kCaretRestMilliseconds;
  bool resting_ = false;
  QElapsedTimer lastInput_;
  QTimer rest_;
};

QPointer<CaretBlink> installed;  // goes with the application

}  // namespace

void InstallCaretBlink() {
  if (installed != nullptr || qApp == nullptr) return;
  const int flashTime = QApplication::cursorFlashTime();
  if (flashTime < 2) return;  // the desktop's caret does not blink
  installed = new CaretBlink(flashTime);
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}

void SetCaretRestAfter(int milliseconds) {
  if (installed != nullptr) installed->SetRestAfter(milliseconds);
}
