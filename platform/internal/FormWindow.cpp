// Window flags are set on the live native window and mirrored in the widget's own copy without
// telling the window system twice, so the window neither hides nor moves.
#include "platform/internal/FormWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>
#include <utility>

#include "platform/internal/FrameRate.h"

FormWindow::FormWindow(std::function<void()> closed)
    : QWidget(nullptr, Qt::Window), closed_(std::move(closed)) {
  deferredRepaint_.setSingleShot(true);
  deferredRepaint_.setTimerType(Qt::PreciseTimer);
  connect(&deferredRepaint_, &QTimer::timeout, this, [this] {
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
  });
}

// A caption that changes with every received byte (the RX counter) asks for a repaint a
// thousand times a second; the window paints about once per frame and catches up after. A
// batched timer's frames come a frame apart give or take the time their ticks take, so only a
// repaint well inside the last frame waits: one a little early is the next frame's.
bool FormWindow::event(QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) {
    if (lastRepaint_.isValid() && lastRepaint_.elapsed() < kFrameMilliseconds * 3 / 4) {
      if (!deferredRepaint_.isActive()) {
        // Half a frame late on its own clock, so that a batched timer's frame end comes first.
        deferredRepaint_.start(kFrameMilliseconds - static_cast<int>(lastRepaint_.elapsed()) +
                               kFrameMilliseconds / 2);
      }
      return true;
    }
    lastRepaint_.start();
  }
  return QWidget::event(event);
}

void FormWindow::SetFlags(Qt::WindowFlags flags) {
  flags.setFlag(Qt::WindowStaysOnTopHint, staysOnTop_);
  if (windowHandle() == nullptr) {
    // No native window yet: the flags are taken when it is created.
    overrideWindowFlags(flags);
    return;
  }
  overrideWindowFlags(flags);
  windowHandle()->setFlags(flags);
}

void FormWindow::SetStaysOnTop(bool on) {
  staysOnTop_ = on;
  if (windowHandle() == nullptr) winId();  // the native window exists from now on
  SetFlags(windowFlags());
}

void FormWindow::SyncNativeFlags() {
  if (windowHandle() == nullptr) return;
  if (windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) != staysOnTop_) {
    windowHandle()->setFlag(Qt::WindowStaysOnTopHint, staysOnTop_);
  }
}

void FormWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (closed_) closed_();
}
