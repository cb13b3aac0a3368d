// Port configuration and opening: every settings box re-applies all settings at once by closing
// the port, handing the control the settings, and opening it again.
#include "platform/WinApi.h"
#include "ui/TerminalState.h"
#include "ui/Unit1.h"

namespace {

// The text of the box's selected item; the text shown in the box is never read.
AnsiString SelectedItem(TComboBox* box) {
  int index = box->ItemIndex;
  if (index < 0) return AnsiString();
  return box->Items()[static_cast<std::size_t>(index)];
}

AnsiString SettingsString() {
  return Terminal.BaudText + "," + Terminal.ParityText.SubString(1, 1) + "," +
         Terminal.DataBitsText + "," + Terminal.StopBitsText;
}

}  // namespace

void TForm1::ShowPortState(bool wanted) {
  U_Status->BrushColor = wanted ? clRed : clBlack;
  U_OPEN->Caption = wanted ? "关闭串口" : "打开串口";
}

void ApplyPortSettings() {
  TMSComm* comm = Form1->MSComm1;
  if (comm->PortOpen) comm->PortOpen = false;

  bool settingsRefused = false;
  try {
    comm->Settings = SettingsString();
  } catch (const ESerialError&) {
    settingsRefused = true;  // the control keeps its former settings
  }
  if (settingsRefused) Application->MessageBox("设置不正确!请检查...", "系统错误");

  comm->CommPort = Terminal.PortNumber;

  bool openRefused = false;
  AnsiString cause;  // the control's own account: device path, and missing, forbidden or in use
  try {
    comm->PortOpen = true;
  } catch (const ESerialError& error) {
    openRefused = true;
    cause = error.Message;
  }
  if (openRefused) {
    Terminal.PortEnabled = false;
    Application->MessageBox("该串口不存在或串口被占用!请检查...\n" + cause, "系统错误");
    Form1->ShowPortState(false);
    return;
  }

  comm->PortOpen = false;
  // The pause keeps every handler out between the close and the reopen. Before the window is on
  // screen none can run anyway, and the device stays open across a close and reopen within one
  // handler, so there it would only hold the window back.
  if (Form1->Showing()) Sleep(10);
  comm->PortOpen = true;
  if (!Terminal.PortEnabled) comm->PortOpen = false;
}

void TForm1::U_OPENClick(TObject* /*Sender*/) {
  if (!Terminal.PortEnabled) {
    Terminal.PortEnabled = true;
    ShowPortState(true);
    if (!MSComm1->PortOpen) ApplyPortSettings();
  } else {
    Terminal.PortEnabled = false;
    ShowPortState(false);
    // A port whose device is away reads closed, but the control is still watching for it.
    if (MSComm1->PortOpen || MSComm1->Reconnecting) MSComm1->PortOpen = false;
  }
}

void TForm1::U_PortChange(TObject* /*Sender*/) {
  Terminal.PortNumber = static_cast<std::uint8_t>(U_Port->ItemIndex + 1);
  ApplyPortSettings();
}

void TForm1::U_BondChange(TObject* /*Sender*/) {
  Terminal.BaudText = SelectedItem(U_Bond);
  ApplyPortSettings();
}

void TForm1::U_CheckChange(TObject* /*Sender*/) {
  Terminal.ParityText = SelectedItem(U_Check);
  ApplyPortSettings();
}

void TForm1::U_DataChange(TObject* /*Sender*/) {
  Terminal.DataBitsText = SelectedItem(U_Data);
  ApplyPortSettings();
}

void TForm1::U_StopChange(TObject* /*Sender*/) {
  Terminal.StopBitsText = SelectedItem(U_Stop);
  ApplyPortSettings();
}
