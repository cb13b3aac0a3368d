// Window flags are set on the live native window and mirrored in the widget's own copy without
// telling the window system twice, so the window neither hides nor moves.
#include "platform/FormWindow.h"

#include <QCloseEvent>
#include <QWindow>

#include "platform/Forms.h"

FormWindow::FormWindow(TForm* form) : QWidget(nullptr, Qt::Window), form_(form) {}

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
  if (form_) form_->WindowClosed();
}
