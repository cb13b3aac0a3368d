// The transmit path: the send area's text once or every period, without its line breaks, one byte
// per write; the period field's validation; and file sending, one byte of a loaded text file per
// 1 ms tick.
#include "ui/TerminalState.h"
#include "ui/Unit1.h"

namespace {

constexpr int kMinimumPeriod = 1;
constexpr int kMaximumPeriod = 65535;
constexpr int kIdlePeriod = 1000;

bool IsLineBreak(std::uint8_t byte) {
  return byte == 13 || byte == 10;
}

}  // namespace

// The one place a byte is handed to the control and counted.
void TForm1::SendChar(std::uint8_t byte) {
  TBytes oneByte(1);
  oneByte[0] = byte;
  MSComm1->Output = oneByte;
  Terminal.TxCount += 1;
  TXCount->Caption = "TX:" + IntToStr(Terminal.TxCount);
}

void TForm1::Send_ButtonClick(TObject* /*Sender*/) {
  const AnsiString text = Send_Box->Text;
  // Nothing goes out, silently, while the port is closed or its device is away.
  if (!Terminal.PortEnabled || MSComm1->Reconnecting) return;
  for (int position = 1; position <= text.Length(); ++position) {
    if (!IsLineBreak(text[position])) SendChar(text[position]);
  }
}

void TForm1::Auto_SendClick(TObject* /*Sender*/) {
  if (Auto_Send->Checked) {
    Timer2->Enabled = true;
    Timer2->Interval = StrToInt(AutoSend_Time->Text);
  } else {
    Timer2->Enabled = false;
  }
}

void TForm1::Timer2Timer(TObject* Sender) {
  // A transfer waits at its position while the device is away, and goes on when it is back.
  if (Terminal.FileSending && Terminal.PortEnabled && !MSComm1->Reconnecting) {
    FileStep();
  } else {
    Send_ButtonClick(Sender);
  }
}

void TForm1::AutoSend_TimeChange(TObject* /*Sender*/) {
  const AnsiString text = AutoSend_Time->Text;
  for (int position = 1; position <= text.Length(); ++position) {
    if (text[position] < '0' || text[position] > '9') {
      Application->MessageBox("请输入数字!", "输入错误");
      AutoSend_Time->Text = "1000";
      return;
    }
  }
  int period = StrToInt(AutoSend_Time->Text);
  if (period >= kMinimumPeriod && period <= kMaximumPeriod) {
    Timer2->Interval = period;
    return;
  }
  Application->MessageBox("定时范围:1~65535(ms)", "数据溢出");
  AutoSend_Time->Text = "1000";
}

void TForm1::Open_FilseClick(TObject* /*Sender*/) {
  if (!OpenDialog1->Execute()) return;
  const bool wasFileMode = Send_Files->Enabled;
  Send_Files->Enabled = false;
  try {
    Send_Box->Lines->LoadFromFile(OpenDialog1->FileName);
  } catch (...) {
    // A file that cannot be loaded leaves the window as it was, file mode included.
    Send_Files->Enabled = wasFileMode;
    throw;
  }
  Send_Button->Enabled = false;
  Auto_Send->Checked = false;  // ends periodic sending through Auto_SendClick
  Auto_Send->Enabled = false;
  Timer2->Interval = kIdlePeriod;
  Timer2->Enabled = false;
  Terminal.FileSending = false;
  Send_Files->Caption = "发送文件";
  Send_Files->Enabled = true;
}

void TForm1::Send_FilesClick(TObject* /*Sender*/) {
  if (Terminal.FileSending) {
    Timer2->Interval = kIdlePeriod;
    Timer2->Enabled = false;
    Send_Files->Caption = "发送文件";
    Terminal.FileSending = false;
  } else {
    Timer2->Interval = 1;
    Timer2->Enabled = true;
    Send_Files->Caption = "终止发送";
    Terminal.FileSending = true;
  }
}

// One tick of file sending: the byte at FileSendPos, or the end of the text.
void TForm1::FileStep() {
  const AnsiString text = Send_Box->Text;
  if (text.Length() < Terminal.FileSendPos) {
    Terminal.FileSendPos = 1;
    Timer2->Enabled = false;
    Timer2->Interval = kIdlePeriod;
    Send_Files->Caption = "发送文件";
    Terminal.FileSending = false;
    return;
  }
  const std::uint8_t byte = text[Terminal.FileSendPos];
  Terminal.FileSendPos += 1;
  if (!IsLineBreak(byte)) SendChar(byte);
}

void LeaveFileMode() {
  TForm1* form = Form1;
  if (!form->Send_Files->Enabled) return;
  Terminal.FileSending = false;
  form->Send_Button->Enabled = true;
  form->Auto_Send->Enabled = true;
  form->Timer2->Interval = kIdlePeriod;
  form->Timer2->Enabled = false;
  form->Send_Files->Caption = "发送文件";
  form->Send_Files->Enabled = false;
  form->Send_Box->Clear();
}

void TForm1::S_ClearClick(TObject* /*Sender*/) {
  LeaveFileMode();
  Send_Box->Clear();
}

void TForm1::Send_BoxChange(TObject* /*Sender*/) {
  LeaveFileMode();
}
