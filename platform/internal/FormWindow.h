// The top-level widget behind a TForm: reports the close box to its form (through the callback it
// was given, so it needs nothing of TForm), keeps the stay-on-top flag across hiding and showing,
// and repaints at most once per frame. Platform-internal.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

class FormWindow : public QWidget {
 public:
  explicit FormWindow(std::function<void()> closed);
  void Forget() { closed_ = nullptr; }

  // The window flags of a form: title bar, the boxes asked for, stay-on-top when set. A shown
  // window keeps its place and visibility (QWidget::setWindowFlags would hide and recreate it).
  void SetFlags(Qt::WindowFlags flags);
  void SetStaysOnTop(bool on);
  bool StaysOnTop() const { return staysOnTop_; }
  // After showing: makes sure the native window carries the flags set while it was hidden.
  void SyncNativeFlags();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void RepaintNow();
  std::function<void()> closed_;
  bool staysOnTop_ = false;
  QElapsedTimer lastRepaint_;
  QTimer deferredRepaint_;
  bool frameEndRepaint_ = false;
};
