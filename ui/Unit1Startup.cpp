// The main window's creation handler and its end: the serial start-up, then the window's start
// state.
#include "ui/TerminalState.h"
#include "ui/Unit1.h"

TForm1* Form1 = nullptr;
TerminalState Terminal;

void TForm1::FormCreate(TObject* /*Sender*/) {
  MSComm1->InputLen = 1;
  MSComm1->InBufferSize = 2048;
  MSComm1->InBufferCount = 0;
  MSComm1->OutBufferSize = 512;
  MSComm1->OutBufferCount = 0;
  MSComm1->CommPort = 1;
  MSComm1->InputMode = 1;  // Input yields byte arrays
  MSComm1->RThreshold = 1;
  MSComm1->SThreshold = 0;
  MSComm1->InBufferCount = 0;
  MSComm1->OutBufferCount = 0;
  ApplyPortSettings();

  T_Type_Hex->Checked = true;  // runs T_Type_HexClick, which sets DisplayHexadecimal for now
  T_AutoClear->Checked = true;
  T_Type_Hex->Enabled = false;
  T_Type_Dec->Enabled = false;
  Send_Files->Enabled = false;
  Label10->Caption = "Morvath制作V1.2        ";
  Send_Box->Clear();
  DISPLAY->Clear();
  AutoSend_Time->Text = IntToStr(1000);  // runs AutoSend_TimeChange: Timer2's period 1000 ms
  Terminal.DisplayMode = DisplayText;
}

void TForm1::Close_UartClick(TObject* /*Sender*/) {
  Close();
}
