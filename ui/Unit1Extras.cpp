// The status bar's extras: stay-on-top for both windows, the about window, the upgrade page.
#include "platform/WinApi.h"
#include "ui/TerminalState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

constexpr const char* kUpgradeAddress = "https://trellan.example.org/upgrade";

// SWP_NOSIZE and SWP_NOMOVE make the zero position and size ignored, so just the stacking order
// changes.
void SetStayOnTop(TForm* form, HWND insertAfter) {
  SetWindowPos(form->Handle(), insertAfter, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

}  // namespace

// The caption names what the next click will do. Form2 is switched along with Form1, or the main
// window on top could cover it.
void TForm1::FrontShowClick(TObject* /*Sender*/) {
  if (Terminal.StayOnTop) {
    Terminal.StayOnTop = false;
    FrontShow->Caption = "TOP";
    SetStayOnTop(Form1, HWND_NOTOPMOST);
    SetStayOnTop(Form2, HWND_NOTOPMOST);
  } else {
    Terminal.StayOnTop = true;
    FrontShow->Caption = "OFF";
    SetStayOnTop(Form1, HWND_TOPMOST);
    SetStayOnTop(Form2, HWND_TOPMOST);
  }
}

// Copied at each click, so both windows show the same text.
void TForm1::Label12Click(TObject* /*Sender*/) {
  Form2->Show();
  Form2->Label1->Caption = Form1->Label10->Caption;
}

void TForm1::Label11Click(TObject* /*Sender*/) {
  ShellExecuteA(nullptr, "OPEN", kUpgradeAddress, nullptr, nullptr, SW_SHOW);
}
