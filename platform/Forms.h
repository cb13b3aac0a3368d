// Forms and the application object.
//
// Contract:
// - Application->Initialize() prepares the process (creates the Qt application on first use).
//   From then on the text caret rests, steady, after some seconds without key or mouse input,
//   and blinks again at the next (internal/CaretBlink.h).
// - Application->CreateForm(ref) creates a form, sets ref to it before it is built (code run while
//   the layout is built and in OnCreate reaches the form through ref), then builds its layout
//   (CreateLayout) and runs OnCreate through the dispatch point. If the building throws, ref is
//   cleared, the form destroyed and the error goes on to the caller. The first form created is
//   the main form; the others stay hidden until shown.
// - Application->Run() shows the main form centred and runs the event loop until the main form is
//   closed. Closing a form that is not the main form only hides it.
// - Dispatch(event, sender) is the one dispatch point: it runs the handler and shows any error it
//   raises with ShowException (an error that is not an Exception is shown with its own text).
// - ShowException(e): a modal box with the message, an error icon, OK and Title as caption. At
//   most one error box is open at a time: an error raised while one is open is not shown again
//   (it still ends its handler), so a timer failing on every tick cannot stack boxes.
// - MessageBox(text, caption): a modal box with the text, OK and no icon.
// - Every modal box or dialog runs a nested event loop: timers and serial notifications go on.
// - A form's border is fixed: the user cannot drag its size. Under X11 window managers a window
//   that cannot be resized cannot be maximised either, whatever BorderIcons says.
// - Handle() is the form's top-level QWidget as an HWND; SetWindowPos (WinApi.h) takes it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Controls.h"
#include "platform/Exception.h"

class QEventLoop;

enum TBorderStyle { bsSingle, bsDialog };
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
enum TPosition { poDesigned, poScreenCenter };

using HWND = void*;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  Property<int> ClientWidth;
  Property<int> ClientHeight;
  Property<TBorderStyle> BorderStyle;
  Property<int> BorderIcons;  // a set of TBorderIcon
  Property<TPosition> Position;
  TNotifyEvent OnCreate;

  void Show();   // shows it (centred the first time if Position says so) and brings it to front
  void Close();  // the main form ends the application; any other form is only hidden
  bool Showing() const;
  HWND Handle();  // the system window, created on demand for a form never shown

  // Builds the controls; run by CreateForm after the form's reference is set.
  virtual void CreateLayout() {}

 protected:
  AnsiString GetCaption() const override;
  void SetCaption(const AnsiString& caption) override;
  void ApplyBounds(int left, int top, int width, int height) override;
  bool GetVisible() const override;
  void SetVisible(bool visible) override;

 private:
  void ApplyWindowFlags();
  void WindowClosed();  // by Close() or the close box
  TBorderStyle borderStyle_ = bsSingle;
  int borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = poDesigned;
  bool shownBefore_ = false;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();
  template <class Form>
  void CreateForm(Form*& reference) {
    reference = new Form(this);
    try {
      reference->CreateLayout();
    } catch (...) {
      delete reference;
      reference = nullptr;
      throw;
    }
    FormCreated(reference);
  }
  void Run();
  void Terminate();

  void ShowException(const Exception& error);
  void MessageBox(const AnsiString& text, const AnsiString& caption);
  // Runs a handler the way every user, timer and serial event is run: errors are shown here.
  void Dispatch(const TNotifyEvent& event, TObject* sender);
  void DispatchCall(const std::function<void()>& call);

  TForm* MainForm() const { return mainForm_; }
  AnsiString Title = "Trellan";
  // Errors that were not shown because an error box was open already.
  int SuppressedErrors() const { return suppressedErrors_; }

 private:
  friend class TForm;
  void FormCreated(TForm* form);
  void FormDestroyed(TForm* form);
  TForm* mainForm_ = nullptr;
  bool errorBoxOpen_ = false;
  int suppressedErrors_ = 0;
  bool terminated_ = false;
  QEventLoop* runningLoop_ = nullptr;  // while Run runs
};

extern TApplication* Application;
