// Forms, the application object, its one dispatch point and its message and error boxes.
#include "platform/Forms.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <exception>

#include "platform/Automation.h"
#include "platform/internal/CaretBlink.h"
#include "platform/internal/FormWindow.h"
#include "platform/internal/Gbk.h"
#include "platform/internal/StartupWarmUp.h"

TApplication* Application = new TApplication();  // lives as long as the process

namespace {

QString Plain(const AnsiString& text) {
  return GbkToPlainUnicode(text.Bytes());
}

// The window a box belongs to: the active one, else the main form once it is on screen.
QWidget* BoxParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  TForm* main = Application->MainForm();
  if (main && main->Showing()) return main->Widget();
  return nullptr;
}

void ShowBox(QMessageBox::Icon icon, const QString& text, const AnsiString& caption) {
  QMessageBox box(icon, Plain(caption), text, QMessageBox::Ok, BoxParent());
  box.setTextFormat(Qt::PlainText);
  box.exec();  // a nested event loop: timers and serial notifications go on
}

}  // namespace

// ---- TForm -----------------------------------------------------------------------------------

TForm::TForm(TComponent* owner)
    : TWinControl(owner, new FormWindow([this] { WindowClosed(); })),
      ClientWidth([this] { return widget_->width(); },
                  [this](int width) { SetBounds(left_, top_, width, height_); }),
      ClientHeight([this] { return widget_->height(); },
                   [this](int height) { SetBounds(left_, top_, width_, height); }),
      BorderStyle([this] { return borderStyle_; },
                  [this](TBorderStyle style) {
                    borderStyle_ = style;
                    ApplyWindowFlags();
                  }),
      BorderIcons([this] { return borderIcons_; },
                  [this](int icons) {
                    borderIcons_ = icons;
                    ApplyWindowFlags();
                  }),
      Position([this] { return position_; }, [this](TPosition position) { position_ = position; }) {
  ApplyWindowFlags();
}

TForm::~TForm() {
  static_cast<FormWindow*>(widget_)->Forget();
  Application->FormDestroyed(this);
}

void TForm::ApplyWindowFlags() {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderIcons_ & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (borderIcons_ & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (borderIcons_ & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
  static_cast<FormWindow*>(widget_)->SetFlags(flags);
}

AnsiString TForm::GetCaption() const {
  return caption_;
}

void TForm::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  widget_->setWindowTitle(Plain(caption));
}

void TForm::ApplyBounds(int /*left*/, int /*top*/, int width, int height) {
  // Both border styles are fixed: the size is the client size and cannot be dragged. The place is
  // decided when the form is first shown.
  widget_->setFixedSize(width, height);
}

bool TForm::GetVisible() const {
  return Showing();
}

void TForm::SetVisible(bool visible) {
  if (visible) {
    Show();
  } else {
    widget_->hide();
  }
}

void TForm::Show() {
  auto* window = static_cast<FormWindow*>(widget_);
  if (!shownBefore_) {
    shownBefore_ = true;
    ApplyTabOrder();
    if (position_ == poScreenCenter) {
      QScreen* screen = QGuiApplication::primaryScreen();
      if (screen) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
      }
    } else {
      window->move(left_, top_);
    }
  }
  // Hidden and shown again, a window keeps the place it had: Qt remembers it.
  window->show();
  window->SyncNativeFlags();
  window->raise();
  window->activateWindow();
}

void TForm::Close() {
  WindowClosed();
  widget_->hide();
}

void TForm::WindowClosed() {
  if (Application->MainForm() == this) Application->Terminate();
}

bool TForm::Showing() const {
  return widget_->isVisible();
}

HWND TForm::Handle() {
  widget_->winId();  // creates the native window of a form never shown
  return widget_;
}

// ---- TApplication ----------------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (QApplication::instance() == nullptr) {
    // The program reads no command line: Qt gets only a program name.
    static int argc = 1;
    static char name[] = "trellan";
    static char* argv[] = {name, nullptr};
    // With shared-memory images, X11 Qt waits for the server (a round trip) before painting again
    // over what it last showed, and a streaming display does that every frame. Its few changed
    // rows go through the socket as cheaply, without the wait. The user's own setting stands.
    // (Set before any thread starts: the environment is not safe to change beside readers.)
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    const StartupWarmUp warmUp;  // beside the set-up of the Qt application
    new QApplication(argc, argv);
    // Greyed-out captions in the desktop's usual grey: the default is too pale to read on the
    // windows' sky blue.
    QPalette palette = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    QApplication::setPalette(palette);
  }
  // Only the main form ends the program; closing the about window never does.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallCaretBlink();
}

void TApplication::FormCreated(TForm* form) {
  if (mainForm_ == nullptr) {
    mainForm_ = form;
    terminated_ = false;
  }
  Dispatch(form->OnCreate, form);
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
  if (mainForm_ == nullptr || terminated_) {
    terminated_ = false;
    return;
  }
  mainForm_->Show();
  QEventLoop loop;
  runningLoop_ = &loop;
  loop.exec();
  runningLoop_ = nullptr;
  terminated_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (runningLoop_) runningLoop_->quit();
}

void TApplication::Dispatch(const TNotifyEvent& event, TObject* sender) {
  if (!event) return;
  // A copy: the handler may destroy the control the event belongs to.
  const std::function<void(TObject*)> handler = event.Handler;
  DispatchCall([&handler, sender] { handler(sender); });
}

void TApplication::DispatchCall(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& error) {
    ShowException(error);
  } catch (const std::exception& error) {
    ShowException(Exception(AnsiString(error.what())));
  } catch (...) {
    ShowException(Exception(AnsiString()));
  }
}

void TApplication::ShowException(const Exception& error) {
  if (errorBoxOpen_) {
    // One error box at a time: a timer failing on every tick would otherwise nest boxes
    // without bound. The error has ended its handler all the same.
    ++suppressedErrors_;
    return;
  }
  errorBoxOpen_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{errorBoxOpen_};
  if (Automation().OnBox) {
    Automation().OnBox(BoxKind::Error, error.Message, Title);
    return;
  }
  ShowBox(QMessageBox::Critical, QString::fromUtf8(error.what()), Title);  // file names whole
}

void TApplication::MessageBox(const AnsiString& text, const AnsiString& caption) {
  if (Automation().OnBox) {
    Automation().OnBox(BoxKind::Message, text, caption);
    return;
  }
  ShowBox(QMessageBox::NoIcon, Plain(text), caption);
}
