// TForm1: the main window. Its members are the controls of the layout, its methods the event
// handlers; the handlers are spread over one source file per subsystem:
//   Unit1Layout.cpp   controls, places, captions, bindings
//   Unit1Startup.cpp  FormCreate, Close_UartClick
//   Unit1Port.cpp     ApplyPortSettings, U_OPENClick, the settings boxes
//   Unit1Receive.cpp  Timer1Timer and the receive display controls, counters
//   Unit1Save.cpp     saving the receive area
//   Unit1Transmit.cpp manual, periodic and file sending
//   Unit1Extras.cpp   stay-on-top, about window, upgrade link
#pragma once

#include <functional>

#include "platform/Conversions.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Memo.h"
#include "platform/StdCtrls.h"
#include "platform/Timer.h"
#include "serial/TMSComm.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);
  void CreateLayout() override;

  // How the serial control is made; tests put a recording fake here.
  static std::function<TMSComm*(TComponent* owner)> MakeComm;

  // The controls, panel by panel as the window shows them (Unit1Layout.cpp places them).

  // Panel1, along the left edge: the line settings and the port's open/close button and lamp.
  TPanel* Panel1;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TComboBox* U_Port;
  TComboBox* U_Bond;
  TComboBox* U_Check;
  TComboBox* U_Data;
  TComboBox* U_Stop;
  TShape* U_Status;
  TButton* U_OPEN;

  // Panel3, at the foot of Panel1: what the receive area does (clear, pause, auto clear, save);
  // Panel4 holds its caption, Panel5 the display format (text, or hexadecimal / decimal values).
  TPanel* Panel3;
  TButton* T_Clear;
  TPanel* Panel4;
  TLabel* Label6;
  TButton* T_Stop;
  TCheckBox* T_AutoClear;
  TPanel* Panel5;
  TCheckBox* T_TypeSet;
  TRadioButton* T_Type_Hex;
  TRadioButton* T_Type_Dec;
  TButton* T_Save;
  TButton* T_SaveAs;

  // The receive area: the rest of the window above Panel2.
  TMemo* DISPLAY;

  // Panel2, along the bottom: sending. Panel6 on its left holds the send controls (Panel8 its
  // caption), Send_Box the text to send.
  TPanel* Panel2;
  TPanel* Panel6;
  TPanel* Panel8;
  TLabel* Label7;
  TButton* S_Clear;
  TCheckBox* Auto_Send;
  TButton* Send_Button;
  TLabel* Label8;
  TEdit* AutoSend_Time;
  TLabel* Label9;
  TMemo* Send_Box;

  // PANEL7, the status bar at the foot of Panel2: stay-on-top, the RX and TX counters, file
  // sending, the contact and upgrade links, and closing the program.
  TPanel* PANEL7;
  TPanel* FrontShow;
  TPanel* RXCount;
  TPanel* TXCount;
  TButton* ClearTXRX;
  TButton* Open_Filse;
  TButton* Send_Files;
  TLabel* Label12;
  TLabel* Label11;
  TLabel* Label10;
  TButton* Close_Uart;

  // Not on screen: the serial control, the receive tick (Timer1), the periodic and file sending
  // tick (Timer2), and the file dialogs.
  TMSComm* MSComm1;
  TTimer* Timer1;
  TTimer* Timer2;
  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;

  void FormCreate(TObject* Sender);
  void Close_UartClick(TObject* Sender);

  void U_PortChange(TObject* Sender);
  void U_BondChange(TObject* Sender);
  void U_CheckChange(TObject* Sender);
  void U_DataChange(TObject* Sender);
  void U_StopChange(TObject* Sender);
  void U_OPENClick(TObject* Sender);

  void Timer1Timer(TObject* Sender);
  // Whether a receive tick would change anything: it reads a byte, or a clearing rule applies.
  bool ReceiveTickMatters();
  void MSComm1Comm(TObject* Sender);
  void ClearTXRXClick(TObject* Sender);
  void T_StopClick(TObject* Sender);
  void T_TypeSetClick(TObject* Sender);
  void T_Type_HexClick(TObject* Sender);
  void T_Type_DecClick(TObject* Sender);
  void T_ClearClick(TObject* Sender);
  void T_SaveClick(TObject* Sender);
  void T_SaveAsClick(TObject* Sender);

  void Send_ButtonClick(TObject* Sender);
  void Auto_SendClick(TObject* Sender);
  void AutoSend_TimeChange(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void Open_FilseClick(TObject* Sender);
  void Send_FilesClick(TObject* Sender);
  void S_ClearClick(TObject* Sender);
  void Send_BoxChange(TObject* Sender);

  void FrontShowClick(TObject* Sender);
  void Label12Click(TObject* Sender);
  void Label11Click(TObject* Sender);

  // Lamp and open/close button: red and "关闭串口" while the port is wanted open.
  void ShowPortState(bool wanted);

 private:
  void BuildSerialSettingsPanel();
  void BuildReceivePanel();
  void BuildSendPanel();
  void BuildStatusBar();
  void BindEvents();

  std::uint8_t ReadByte();
  void AppendToDisplay(const AnsiString& text);
  void ShowReceivedByte(std::uint8_t byte);
  void ApplyClearingRules();
  void SendChar(std::uint8_t byte);
  void FileStep();
  void WriteDisplayToFile();
};

extern TForm1* Form1;

// Closes the port, hands the control the settings and port number of Terminal, and opens it.
void ApplyPortSettings();
// Returns the window from file mode to manual sending (nothing when not in file mode).
void LeaveFileMode();
