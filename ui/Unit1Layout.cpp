// The main window as laid out: every control with its parent, place, size, alignment, colours,
// captions, hints, combo items, tab order and the handler bound to each of its events.
#include "ui/Placement.h"
#include "ui/PortBoxHint.h"
#include "ui/Unit1.h"

namespace {

// Empties the caption, so a panel that shows text, such as RXCount, must be given it after this
// call.
TPanel* PlacePanel(TForm1* form, TWinControl* parent, const char* name, int left, int top,
                   int width, int height, TColor color, TBevelCut bevel) {
  TPanel* panel = Place<TPanel>(form, parent, name, left, top, width, height);
  panel->Color = color;
  panel->BevelOuter = bevel;
  panel->Caption = "";
  return panel;
}

// The text alone is not enough: ShowHint has to be on for the hint to appear.
void SetHint(TControl* control, const char* hint) {
  control->Hint = hint;
  control->ShowHint = true;
}

}  // namespace

// CreateLayout calls this once per window, so a replacement must be in place before the layout is
// built. The form is passed as the owner.
std::function<TMSComm*(TComponent*)> TForm1::MakeComm = [](TComponent* owner) {
  return new TMSComm(owner);
};

// Creates no controls. The pointers of the class have no usable value until CreateLayout has run.
TForm1::TForm1(TComponent* owner) : TForm(owner) {}

// The order of steps matters. A parent is built before its children, and MSComm1 before the timer
// that watches it. Starting texts and selections are set before BindEvents, so they run none of
// the form's handlers. Alignment and tab order come last, when all the controls exist.
void TForm1::CreateLayout() {
  Name = "Form1";
  Caption = "TrellanV1.2";
  ClientWidth = 691;
  ClientHeight = 428;
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu | biMinimize | biMaximize;
  Position = poScreenCenter;
  Color = clBtnFace;
  SetFont(TFontSpec{});

  BuildSerialSettingsPanel();
  BuildReceivePanel();
  // The numbers fit the client area: 129 + 562 = 691 beside Panel1, and 324 + 104 = 428 above
  // Panel2. alClient then gives it whatever the aligned panels leave.
  DISPLAY = Place<TMemo>(this, this, "DISPLAY", 129, 0, 562, 324);
  DISPLAY->Align = alClient;
  DISPLAY->ScrollBars = ssVertical;
  DISPLAY->WantTabs = true;
  DISPLAY->Text = "DISPLAY";
  DISPLAY->TabOrder = 1;
  // Made through MakeComm, so a test's control gets the same name and the same OnComm handler as
  // the real one.
  MSComm1 = MakeComm(this);
  MSComm1->Name = "MSComm1";
  BuildSendPanel();
  BuildStatusBar();
  // Cannot be made earlier, since its parent Panel2 comes from BuildSendPanel. It starts at 169,
  // where Panel6 ends (1 + 168), and its 75 pixels reach down to PANEL7 at 76.
  Send_Box = Place<TMemo>(this, Panel2, "Send_Box", 169, 1, 521, 75);
  Send_Box->Align = alClient;
  Send_Box->ScrollBars = ssVertical;
  Send_Box->Text = "Send_Box";
  Send_Box->TabOrder = 2;

  Timer1 = new TTimer(this);
  Timer1->Name = "Timer1";
  Timer1->Interval = 1;
  // Ticks run a frame's worth at a time; one that would change nothing is not run at all.
  Timer1->Batched = true;
  // The check decides whether a tick runs, so it has to be true for every change Timer1Timer can
  // make. A new effect in that handler needs its condition in ReceiveTickMatters, or it may be
  // slept through.
  Timer1->SleepWhileIdle(MSComm1, [this] { return ReceiveTickMatters(); });
  Timer2 = new TTimer(this);
  Timer2->Name = "Timer2";
  // Off at the start, because each tick sends. The interval of 1000 is also what a rejected period
  // text falls back to.
  Timer2->Enabled = false;
  Timer2->Interval = 1000;
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->Name = "OpenDialog1";
  OpenDialog1->Filter = "Text Files(*.txt)|*.txt";
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->Name = "SaveDialog1";
  SaveDialog1->Filter = "Text File(*.txt)|*.txt";
  // Completes a name given without an extension, so the suggested RXData becomes RXData.txt.
  SaveDialog1->DefaultExt = "txt";
  SaveDialog1->FileName = "RXData";

  BindEvents();
  // Switched on after the binding, when its handler and the controls that handler uses are in
  // place.
  Timer1->Enabled = true;
  // Aligned places depend on the sibling controls, so this waits until the last one has been made.
  AlignControls();
  ApplyTabOrder();
}

void TForm1::BuildSerialSettingsPanel() {
  Panel1 = PlacePanel(this, this, "Panel1", 0, 0, 129, 324, clSkyBlue, bvRaised);
  Panel1->Align = alLeft;
  Panel1->TabOrder = 0;
  Label1 = Place<TLabel>(this, Panel1, "Label1", 16, 16, 27, 13);
  Label1->Caption = "串口:";
  Label2 = Place<TLabel>(this, Panel1, "Label2", 8, 40, 39, 13);
  Label2->Caption = "波特率:";
  Label3 = Place<TLabel>(this, Panel1, "Label3", 8, 64, 39, 13);
  Label3->Caption = "校验位:";
  Label4 = Place<TLabel>(this, Panel1, "Label4", 8, 88, 39, 13);
  Label4->Caption = "数据位:";
  Label5 = Place<TLabel>(this, Panel1, "Label5", 8, 112, 39, 13);
  Label5->Caption = "停止位:";
  U_Status = Place<TShape>(this, Panel1, "U_Status", 14, 140, 25, 17);
  U_Status->Shape = stCircle;
  // A red lamp and the close caption on U_OPEN below are the look of a port that is wanted open,
  // which matches PortEnabled starting as true.
  U_Status->BrushColor = clRed;
  U_Status->PenColor = clMaroon;

  // One row per settings box. member is the address of the form's own pointer, which lets the loop
  // fill in U_Port, U_Bond and the others.
  struct Box {
    TComboBox** member;
    const char* name;
    int top;
    std::vector<AnsiString> items;
    const char* startText;
    int startIndex;
  };
  // Indexes count from 0, so 6 in the U_Bond list is "9600". Where the index is -1 no item is
  // selected and the box just shows its start text. The texts agree with the defaults in
  // TerminalState, and the order of the rows is also the tab order.
  const Box boxes[] = {
      {&U_Port,
       "U_Port",
       8,
       {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10", "COM11",
        "COM12", "COM13", "COM14", "COM15", "COM16"},
       "COM1",
       -1},
      {&U_Bond,
       "U_Bond",
       32,
       {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
        "57600", "115200"},
       "9600",
       6},
      {&U_Check, "U_Check", 56, {"NONE", "ODD", "EVEN", "SPACE", "MARK"}, "NONE", -1},
      {&U_Data, "U_Data", 80, {"5", "6", "7", "8"}, "8", -1},
      {&U_Stop, "U_Stop", 104, {"1", "2"}, "1", 0},
  };
  int tabOrder = 0;
  for (const Box& box : boxes) {
    TComboBox* combo = Place<TComboBox>(this, Panel1, box.name, 48, box.top, 73, 21);
    combo->SetItems(box.items);
    combo->DropDownCount = 8;
    // Index first, then text: selecting an item, or none with -1, can change the text, so the
    // start text must have the last word.
    combo->ItemIndex = box.startIndex;
    combo->Text = box.startText;
    // The five boxes take 0 to 4; U_OPEN and Panel3 follow with 5 and 6. A row added above means
    // moving those two up.
    combo->TabOrder = tabOrder++;
    *box.member = combo;
  }
  // Which device each COM number stands for, read when the hint is about to show.
  U_Port->ShowHint = true;
  U_Port->SetHintSource(PortBoxHint);
  U_OPEN = Place<TButton>(this, Panel1, "U_OPEN", 48, 136, 73, 25);
  U_OPEN->Caption = "关闭串口";
  U_OPEN->TabOrder = 5;
}

void TForm1::BuildReceivePanel() {
  // Places are relative to the parent: 163 + 160 = 323 leaves one pixel of Panel1 for its bevel.
  Panel3 = PlacePanel(this, Panel1, "Panel3", 1, 163, 127, 160, clSkyBlue, bvRaised);
  Panel3->Align = alBottom;
  Panel3->TabOrder = 6;
  T_Clear = Place<TButton>(this, Panel3, "T_Clear", 8, 8, 65, 25);
  T_Clear->Caption = "清空接收区";
  T_Clear->TabOrder = 0;
  Panel4 = PlacePanel(this, Panel3, "Panel4", 80, 3, 49, 25, clTeal, bvLowered);
  Panel4->TabOrder = 1;
  Label6 = Place<TLabel>(this, Panel4, "Label6", 8, 8, 39, 13);
  Label6->Caption = "接收区:";
  T_Stop = Place<TButton>(this, Panel3, "T_Stop", 8, 36, 65, 25);
  T_Stop->Caption = "停止显示";
  T_Stop->TabOrder = 2;
  T_AutoClear = Place<TCheckBox>(this, Panel3, "T_AutoClear", 12, 64, 73, 17);
  T_AutoClear->Caption = "自动清空";
  SetHint(T_AutoClear, "当文件长度超过62行时自动清空");
  T_AutoClear->TabOrder = 3;
  T_Save = Place<TButton>(this, Panel3, "T_Save", 8, 132, 49, 25);
  T_Save->Caption = "保存";
  T_Save->TabOrder = 4;
  // The format controls get a panel of their own. As the two radio buttons share it as parent,
  // choosing one clears the other.
  Panel5 = PlacePanel(this, Panel3, "Panel5", 0, 88, 129, 41, clSkyBlue, bvRaised);
  Panel5->TabOrder = 5;
  T_TypeSet = Place<TCheckBox>(this, Panel5, "T_TypeSet", 12, 3, 73, 17);
  T_TypeSet->Caption = "格式显示";
  SetHint(T_TypeSet, "选中将以规范的格式显示,否则将按国标码显示");
  T_TypeSet->TabOrder = 0;
  T_Type_Hex = Place<TRadioButton>(this, Panel5, "T_Type_Hex", 11, 21, 44, 17);
  T_Type_Hex->Caption = "Hex";
  SetHint(T_Type_Hex, "接收区以十六进制规范格式显示,如收到12,将显示为0B");
  T_Type_Hex->TabOrder = 1;
  T_Type_Dec = Place<TRadioButton>(this, Panel5, "T_Type_Dec", 75, 21, 113, 17);
  T_Type_Dec->Caption = "Dec";
  SetHint(T_Type_Dec, "接收区以十进制规范格式显示,如收到12,将显示为012");
  T_Type_Dec->TabOrder = 2;
  // Sits beside T_Save on the same row but comes after Panel5 in the tab order, so Tab goes
  // through the format controls between the two buttons.
  T_SaveAs = Place<TButton>(this, Panel3, "T_SaveAs", 67, 132, 54, 25);
  T_SaveAs->Caption = "另存为";
  T_SaveAs->TabOrder = 6;
}

void TForm1::BuildSendPanel() {
  Panel2 = PlacePanel(this, this, "Panel2", 0, 324, 691, 104, clSkyBlue, bvRaised);
  Panel2->Align = alBottom;
  Panel2->TabOrder = 3;
  Panel6 = PlacePanel(this, Panel2, "Panel6", 1, 1, 168, 75, clSkyBlue, bvRaised);
  Panel6->Align = alLeft;
  Panel6->TabOrder = 0;
  // The caption ends in blanks because AutoSend_Time, from 35 to 81, lies over the label's right
  // part (6 to 60). The unit in Label9 follows at 84.
  Label8 = Place<TLabel>(this, Panel6, "Label8", 6, 57, 54, 13);
  Label8->Caption = "周期:         ";
  Label9 = Place<TLabel>(this, Panel6, "Label9", 84, 57, 33, 13);
  Label9->Caption = "毫秒   ";
  Panel8 = PlacePanel(this, Panel6, "Panel8", 120, 4, 49, 25, clTeal, bvLowered);
  Panel8->TabOrder = 0;
  Label7 = Place<TLabel>(this, Panel8, "Label7", 2, 7, 39, 13);
  Label7->Caption = "发送区:";
  S_Clear = Place<TButton>(this, Panel6, "S_Clear", 8, 5, 73, 25);
  S_Clear->Caption = "清空发送区";
  S_Clear->TabOrder = 1;
  Auto_Send = Place<TCheckBox>(this, Panel6, "Auto_Send", 8, 33, 81, 17);
  Auto_Send->Caption = "自动发送";
  Auto_Send->TabOrder = 2;
  Send_Button = Place<TButton>(this, Panel6, "Send_Button", 117, 31, 49, 41);
  Send_Button->Caption = "发送";
  Send_Button->TabOrder = 3;
  AutoSend_Time = Place<TEdit>(this, Panel6, "AutoSend_Time", 35, 52, 46, 21);
  // Not a valid period. It does no harm here because AutoSend_TimeChange is not bound yet; with
  // the handler in place this text would bring up the digits message.
  AutoSend_Time->Text = "AutoSend_Time";
  AutoSend_Time->TabOrder = 4;
}

void TForm1::BuildStatusBar() {
  PANEL7 = PlacePanel(this, Panel2, "PANEL7", 1, 76, 689, 27, clSkyBlue, bvRaised);
  PANEL7->Align = alBottom;
  PANEL7->TabOrder = 1;
  // Label12Click copies this caption into the about window, so a new version text is entered here
  // and shows in both.
  Label10 = Place<TLabel>(this, PANEL7, "Label10", 514, 8, 109, 13);
  Label10->Caption = "Morvath制作V1.2     ";
  Label11 = Place<TLabel>(this, PANEL7, "Label11", 454, 8, 54, 13);
  Label11->Caption = "软件升级  ";
  Label11->Color = clYellow;
  SetHint(Label11, "点击进入升级网址");
  Label12 = Place<TLabel>(this, PANEL7, "Label12", 407, 8, 42, 13);
  Label12->Caption = "联系我  ";
  Label12->Color = clAqua;
  SetHint(Label12, "点击获取联系方式");
  // Both counters are lowered panels side by side: this one ends at 113 and TXCount starts at 114.
  // Their first captions match the zero counts in TerminalState.
  RXCount = PlacePanel(this, PANEL7, "RXCount", 36, 6, 77, 17, clSkyBlue, bvLowered);
  RXCount->Caption = "RX:0";
  RXCount->TabOrder = 0;
  TXCount = PlacePanel(this, PANEL7, "TXCount", 114, 6, 79, 17, clSkyBlue, bvLowered);
  TXCount->Caption = "TX:0";
  TXCount->TabOrder = 1;
  ClearTXRX = Place<TButton>(this, PANEL7, "ClearTXRX", 198, 5, 72, 20);
  ClearTXRX->Caption = "计数器清零";
  ClearTXRX->TabOrder = 2;
  Send_Files = Place<TButton>(this, PANEL7, "Send_Files", 342, 5, 60, 20);
  Send_Files->Caption = "发送文件";
  Send_Files->TabOrder = 3;
  Close_Uart = Place<TButton>(this, PANEL7, "Close_Uart", 628, 5, 60, 20);
  Close_Uart->Caption = "关闭程序";
  Close_Uart->TabOrder = 4;
  // A raised panel that serves as a button through its OnClick. The caption TOP belongs to
  // StayOnTop being false, so the two starting values must be changed together.
  FrontShow =
      PlacePanel(this, PANEL7, "FrontShow", 5, 7, 25, 17, RGBColor(128, 255, 255), bvRaised);
  FrontShow->Caption = "TOP";
  // The form uses a default TFontSpec as well, so this text differs from the rest in colour alone.
  TFontSpec fuchsiaText;
  fuchsiaText.Color = clFuchsia;
  FrontShow->SetFont(fuchsiaText);
  SetHint(FrontShow, "选择是否总在最前");
  FrontShow->TabOrder = 5;
  Open_Filse = Place<TButton>(this, PANEL7, "Open_Filse", 276, 5, 60, 20);
  Open_Filse->Caption = "打开文件";
  Open_Filse->TabOrder = 6;
}

// Connects the events of the controls to the form's methods, which needs every control to exist.
// The string after each method is the handler's name and has to be kept in step when a method is
// renamed.
void TForm1::BindEvents() {
  // FormCreate is attached here and not called, so OnCreate must be raised after CreateLayout to
  // have any effect.
  OnCreate = Bind(this, &TForm1::FormCreate, "FormCreate");
  U_Port->OnChange = Bind(this, &TForm1::U_PortChange, "U_PortChange");
  U_Bond->OnChange = Bind(this, &TForm1::U_BondChange, "U_BondChange");
  U_Check->OnChange = Bind(this, &TForm1::U_CheckChange, "U_CheckChange");
  U_Data->OnChange = Bind(this, &TForm1::U_DataChange, "U_DataChange");
  U_Stop->OnChange = Bind(this, &TForm1::U_StopChange, "U_StopChange");
  U_OPEN->OnClick = Bind(this, &TForm1::U_OPENClick, "U_OPENClick");
  T_Clear->OnClick = Bind(this, &TForm1::T_ClearClick, "T_ClearClick");
  T_Stop->OnClick = Bind(this, &TForm1::T_StopClick, "T_StopClick");
  T_Save->OnClick = Bind(this, &TForm1::T_SaveClick, "T_SaveClick");
  T_TypeSet->OnClick = Bind(this, &TForm1::T_TypeSetClick, "T_TypeSetClick");
  T_Type_Hex->OnClick = Bind(this, &TForm1::T_Type_HexClick, "T_Type_HexClick");
  T_Type_Dec->OnClick = Bind(this, &TForm1::T_Type_DecClick, "T_Type_DecClick");
  T_SaveAs->OnClick = Bind(this, &TForm1::T_SaveAsClick, "T_SaveAsClick");
  MSComm1->OnComm = Bind(this, &TForm1::MSComm1Comm, "MSComm1Comm");
  S_Clear->OnClick = Bind(this, &TForm1::S_ClearClick, "S_ClearClick");
  Auto_Send->OnClick = Bind(this, &TForm1::Auto_SendClick, "Auto_SendClick");
  Send_Button->OnClick = Bind(this, &TForm1::Send_ButtonClick, "Send_ButtonClick");
  AutoSend_Time->OnChange = Bind(this, &TForm1::AutoSend_TimeChange, "AutoSend_TimeChange");
  Label11->OnClick = Bind(this, &TForm1::Label11Click, "Label11Click");
  Label12->OnClick = Bind(this, &TForm1::Label12Click, "Label12Click");
  ClearTXRX->OnClick = Bind(this, &TForm1::ClearTXRXClick, "ClearTXRXClick");
  Send_Files->OnClick = Bind(this, &TForm1::Send_FilesClick, "Send_FilesClick");
  Close_Uart->OnClick = Bind(this, &TForm1::Close_UartClick, "Close_UartClick");
  FrontShow->OnClick = Bind(this, &TForm1::FrontShowClick, "FrontShowClick");
  Open_Filse->OnClick = Bind(this, &TForm1::Open_FilseClick, "Open_FilseClick");
  Send_Box->OnChange = Bind(this, &TForm1::Send_BoxChange, "Send_BoxChange");
  Timer1->OnTimer = Bind(this, &TForm1::Timer1Timer, "Timer1Timer");
  // Periodic and file sending share this one handler, which picks between them by
  // Terminal.FileSending.
  Timer2->OnTimer = Bind(this, &TForm1::Timer2Timer, "Timer2Timer");
}
