// The receive path: the 1 ms poll that shows one received byte (or one GBK pair) per tick in the
// chosen form, the clearing rules, and the controls around the display: notification counter,
// counter reset, pause, format and clear.
#include <cstdio>

#include "ui/TerminalState.h"
#include "ui/Unit1.h"

namespace {

constexpr int kAutoClearRows = 62;
constexpr int kMaximumRows = 4096;
constexpr std::uint32_t kMaximumRxCount = 9999999;

// Two upper-case hexadecimal digits, then two spaces: 10 gives "0A  ".
AnsiString HexText(std::uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "%02X  ", byte);
  return AnsiString::FromBytes(text, 4);
}

// Three decimal digits with leading zeros, then two spaces: 7 gives "007  ".
AnsiString DecimalText(std::uint8_t byte) {
  char text[6];
  std::snprintf(text, sizeof text, "%03u  ", static_cast<unsigned>(byte));
  return AnsiString::FromBytes(text, 5);
}

}  // namespace

void TForm1::Timer1Timer(TObject* /*Sender*/) {
  if (MSComm1->InBufferCount == 0) return;
  if (Terminal.DisplayRunning && Terminal.PortEnabled) ShowReceivedByte(ReadByte());
  ApplyClearingRules();
}

// One byte from the control; a read that finds none yields 0.
std::uint8_t TForm1::ReadByte() {
  const TBytes input = MSComm1->Input;
  return input.empty() ? 0 : input[0];
}

void TForm1::ShowReceivedByte(std::uint8_t byte) {
  switch (Terminal.DisplayMode) {
    case DisplayHexadecimal:
      AppendToDisplay(HexText(byte));
      return;
    case DisplayDecimal:
      AppendToDisplay(DecimalText(byte));
      return;
    default:
      break;
  }
  if (byte == 10) {
    DISPLAY->Lines->Add("");
  } else if (byte <= 128) {
    if (byte != 0) AppendToDisplay(AnsiString::FromBytes(reinterpret_cast<const char*>(&byte), 1));
  } else {
    // The first byte of a double-byte character: give its partner 2 ms to arrive.
    char pair[2] = {static_cast<char>(byte), 0};
    MSComm1->WaitForInput(2);
    pair[1] = static_cast<char>(ReadByte());
    AppendToDisplay(AnsiString::FromBytes(pair, pair[1] != 0 ? 2 : 1));
  }
}

// Appends text at the end of the area's last line, touching only its last row.
void TForm1::AppendToDisplay(const AnsiString& text) {
  int rows = DISPLAY->Lines->Count();
  if (rows == 0) {
    DISPLAY->Text = text;
  } else {
    DISPLAY->Lines->Strings[rows - 1] = DISPLAY->Lines->Strings[rows - 1] + text;
  }
}

void TForm1::ApplyClearingRules() {
  if (T_AutoClear->Checked && DISPLAY->Lines->Count() > kAutoClearRows) DISPLAY->Clear();
  if (DISPLAY->Lines->Count() > kMaximumRows) {
    DISPLAY->Clear();
    DISPLAY->Text = "Trellan提醒您,数据太长,自动清空!";
  }
}

bool TForm1::ReceiveTickMatters() {
  if (MSComm1->InBufferCount == 0) return false;
  if (Terminal.DisplayRunning && Terminal.PortEnabled) return true;
  const int rows = DISPLAY->Lines->Count();
  return (T_AutoClear->Checked && rows > kAutoClearRows) || rows > kMaximumRows;
}

void TForm1::MSComm1Comm(TObject* /*Sender*/) {
  Timer1->Enabled = true;
  Terminal.RxCount += 1;
  if (Terminal.RxCount > kMaximumRxCount) Terminal.RxCount = 0;
  RXCount->Caption = "RX:" + IntToStr(Terminal.RxCount);
}

void TForm1::ClearTXRXClick(TObject* /*Sender*/) {
  Terminal.RxCount = 0;
  Terminal.TxCount = 0;
  RXCount->Caption = "RX:0";
  TXCount->Caption = "TX:0";
}

void TForm1::T_StopClick(TObject* /*Sender*/) {
  if (Terminal.DisplayRunning) {
    if (MSComm1->PortOpen) {
      MSComm1->PortOpen = false;
      MSComm1->PortOpen = true;
    }
    Terminal.DisplayRunning = false;
    T_Stop->Caption = "继续显示";
  } else {
    Terminal.DisplayRunning = true;
    T_Stop->Caption = "停止显示";
    MSComm1->Wake();  // the bytes that waited are shown from the next tick on
  }
}

void TForm1::T_TypeSetClick(TObject* /*Sender*/) {
  if (T_TypeSet->Checked) {
    T_Type_Hex->Enabled = true;
    T_Type_Dec->Enabled = true;
    Terminal.DisplayMode = T_Type_Hex->Checked ? DisplayHexadecimal : DisplayDecimal;
  } else {
    T_Type_Hex->Enabled = false;
    T_Type_Dec->Enabled = false;
    Terminal.DisplayMode = DisplayText;
  }
}

void TForm1::T_Type_HexClick(TObject* /*Sender*/) {
  Terminal.DisplayMode = T_Type_Hex->Checked ? DisplayHexadecimal : DisplayDecimal;
}

void TForm1::T_Type_DecClick(TObject* /*Sender*/) {
  Terminal.DisplayMode = T_Type_Hex->Checked ? DisplayHexadecimal : DisplayDecimal;
}

void TForm1::T_ClearClick(TObject* /*Sender*/) {
  DISPLAY->Clear();
}
