// The main window as built: every control's kind, parent, place, size, caption, hint, tab order,
// colour, combo items and event bindings, checked against the layout tables.
#include <gtest/gtest.h>

#include <map>

#include "fixtures/MainWindow.h"

namespace {

// Searches the owner's own list without descending into panels. That finds nested controls as
// well, since the form owns them all and only their Parent differs. Returns the first match, or
// null when no component has the name, which the callers turn into a test failure.
TComponent* FindComponent(TComponent* owner, const std::string& name) {
  for (TComponent* component : owner->Components()) {
    if (component->Name == name) return component;
  }
  return nullptr;
}

// A dynamic_cast also accepts derived classes, so this asks what a component can be used as, not
// its exact type. A null component and a kind spelled wrongly in the table both give false, so
// either one fails the test instead of passing unnoticed.
bool IsKind(TComponent* component, const std::string& kind) {
  if (kind == "panel") return dynamic_cast<TPanel*>(component) != nullptr;
  if (kind == "label") return dynamic_cast<TLabel*>(component) != nullptr;
  if (kind == "shape") return dynamic_cast<TShape*>(component) != nullptr;
  if (kind == "combo") return dynamic_cast<TComboBox*>(component) != nullptr;
  if (kind == "button") return dynamic_cast<TButton*>(component) != nullptr;
  if (kind == "check") return dynamic_cast<TCheckBox*>(component) != nullptr;
  if (kind == "radio") return dynamic_cast<TRadioButton*>(component) != nullptr;
  if (kind == "edit") return dynamic_cast<TEdit*>(component) != nullptr;
  if (kind == "memo") return dynamic_cast<TMemo*>(component) != nullptr;
  return false;
}

// One expected control. Left and top count from the parent's corner, not the window's: Panel3
// starts at 1, 163 inside Panel1 and measures 127 by 160, which leaves a one-pixel edge within
// Panel1's 129 by 324.
struct ControlRow {
  const char* name;
  const char* kind;
  const char* parent;
  int left, top, width, height;
  // Counted within one parent, so values recur: Panel1 on the form and U_Port inside Panel1 both
  // have 0. Panels hold a place in this order although they take no focus themselves.
  int tabOrder;  // -1: takes no focus
};

// In the order the controls are built.
const ControlRow kControls[] = {
    {"Panel1", "panel", "Form1", 0, 0, 129, 324, 0},
    {"Label1", "label", "Panel1", 16, 16, 27, 13, -1},
    {"Label2", "label", "Panel1", 8, 40, 39, 13, -1},
    {"Label3", "label", "Panel1", 8, 64, 39, 13, -1},
    {"Label4", "label", "Panel1", 8, 88, 39, 13, -1},
    {"Label5", "label", "Panel1", 8, 112, 39, 13, -1},
    {"U_Status", "shape", "Panel1", 14, 140, 25, 17, -1},
    {"U_Port", "combo", "Panel1", 48, 8, 73, 21, 0},
    {"U_Bond", "combo", "Panel1", 48, 32, 73, 21, 1},
    {"U_Check", "combo", "Panel1", 48, 56, 73, 21, 2},
    {"U_Data", "combo", "Panel1", 48, 80, 73, 21, 3},
    {"U_Stop", "combo", "Panel1", 48, 104, 73, 21, 4},
    {"U_OPEN", "button", "Panel1", 48, 136, 73, 25, 5},
    {"Panel3", "panel", "Panel1", 1, 163, 127, 160, 6},
    {"T_Clear", "button", "Panel3", 8, 8, 65, 25, 0},
    {"Panel4", "panel", "Panel3", 80, 3, 49, 25, 1},
    {"Label6", "label", "Panel4", 8, 8, 39, 13, -1},
    {"T_Stop", "button", "Panel3", 8, 36, 65, 25, 2},
    {"T_AutoClear", "check", "Panel3", 12, 64, 73, 17, 3},
    {"T_Save", "button", "Panel3", 8, 132, 49, 25, 4},
    {"Panel5", "panel", "Panel3", 0, 88, 129, 41, 5},
    {"T_TypeSet", "check", "Panel5", 12, 3, 73, 17, 0},
    {"T_Type_Hex", "radio", "Panel5", 11, 21, 44, 17, 1},
    {"T_Type_Dec", "radio", "Panel5", 75, 21, 113, 17, 2},
    {"T_SaveAs", "button", "Panel3", 67, 132, 54, 25, 6},
    {"DISPLAY", "memo", "Form1", 129, 0, 562, 324, 1},
    {"Panel2", "panel", "Form1", 0, 324, 691, 104, 3},
    {"Panel6", "panel", "Panel2", 1, 1, 168, 75, 0},
    {"Label8", "label", "Panel6", 6, 57, 54, 13, -1},
    {"Label9", "label", "Panel6", 84, 57, 33, 13, -1},
    {"Panel8", "panel", "Panel6", 120, 4, 49, 25, 0},
    {"Label7", "label", "Panel8", 2, 7, 39, 13, -1},
    {"S_Clear", "button", "Panel6", 8, 5, 73, 25, 1},
    {"Auto_Send", "check", "Panel6", 8, 33, 81, 17, 2},
    {"Send_Button", "button", "Panel6", 117, 31, 49, 41, 3},
    {"AutoSend_Time", "edit", "Panel6", 35, 52, 46, 21, 4},
    {"PANEL7", "panel", "Panel2", 1, 76, 689, 27, 1},
    {"Label10", "label", "PANEL7", 514, 8, 109, 13, -1},
    {"Label11", "label", "PANEL7", 454, 8, 54, 13, -1},
    {"Label12", "label", "PANEL7", 407, 8, 42, 13, -1},
    {"RXCount", "panel", "PANEL7", 36, 6, 77, 17, 0},
    {"TXCount", "panel", "PANEL7", 114, 6, 79, 17, 1},
    {"ClearTXRX", "button", "PANEL7", 198, 5, 72, 20, 2},
    {"Send_Files", "button", "PANEL7", 342, 5, 60, 20, 3},
    {"Close_Uart", "button", "PANEL7", 628, 5, 60, 20, 4},
    {"FrontShow", "panel", "PANEL7", 5, 7, 25, 17, 5},
    {"Open_Filse", "button", "PANEL7", 276, 5, 60, 20, 6},
    {"Send_Box", "memo", "Panel2", 169, 1, 521, 75, 2},
};

// Captions after the start-up (where FormCreate changes one, its new text).
const std::map<std::string, std::string> kCaptions = {
    {"Label1", "串口:"},
    {"Label2", "波特率:"},
    {"Label3", "校验位:"},
    {"Label4", "数据位:"},
    {"Label5", "停止位:"},
    {"U_OPEN", "关闭串口"},
    {"T_Clear", "清空接收区"},
    {"Label6", "接收区:"},
    {"T_Stop", "停止显示"},
    {"T_AutoClear", "自动清空"},
    {"T_Save", "保存"},
    {"T_TypeSet", "格式显示"},
    {"T_Type_Hex", "Hex"},
    {"T_Type_Dec", "Dec"},
    {"T_SaveAs", "另存为"},
    {"Label8", "周期:         "},
    {"Label9", "毫秒   "},
    {"Label7", "发送区:"},
    {"S_Clear", "清空发送区"},
    {"Auto_Send", "自动发送"},
    {"Send_Button", "发送"},
    {"Label10", "Morvath制作V1.2        "},
    {"Label11", "软件升级  "},
    {"Label12", "联系我  "},
    {"RXCount", "RX:0"},
    {"TXCount", "TX:0"},
    {"ClearTXRX", "计数器清零"},
    {"Send_Files", "发送文件"},
    {"Close_Uart", "关闭程序"},
    {"FrontShow", "TOP"},
    {"Open_Filse", "打开文件"},
    {"Panel1", ""},
    {"Panel2", ""},
    {"Panel3", ""},
    {"PANEL7", ""},
};

// Being absent from this map is an expectation too: a control in kControls without an entry here
// must show no hint.
const std::map<std::string, std::string> kHints = {
    {"T_AutoClear", "当文件长度超过62行时自动清空"},
    {"T_TypeSet", "选中将以规范的格式显示,否则将按国标码显示"},
    {"T_Type_Hex", "接收区以十六进制规范格式显示,如收到12,将显示为0B"},
    {"T_Type_Dec", "接收区以十进制规范格式显示,如收到12,将显示为012"},
    {"Label11", "点击进入升级网址"},
    {"Label12", "点击获取联系方式"},
    {"FrontShow", "选择是否总在最前"},
};

}  // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own while each still
// gets the form from MainWindowTest.
class LayoutTest : public MainWindowTest {};

TEST_F(LayoutTest, WindowHasItsCaptionSizeAndFixedBorder) {
  EXPECT_EQ(Utf8(form->Caption), "TrellanV1.2");
  // The client area is what the aligned parts add up to: Panel1 and DISPLAY side by side make 129
  // + 562 = 691, and DISPLAY above Panel2 makes 324 + 104 = 428. Changing one of these sizes means
  // changing the matching table rows as well.
  EXPECT_EQ(form->ClientWidth, 691);
  EXPECT_EQ(form->ClientHeight, 428);
  EXPECT_EQ(form->BorderStyle, bsSingle);
  EXPECT_EQ(form->Position, poScreenCenter);
  EXPECT_EQ(form->Color, clBtnFace);
}

// Walks the table and the form's own list in step, so the table must keep the order of
// construction. One control missing, added or moved in the middle therefore reports the rows after
// it as out of order too; the first such message points at the cause.
TEST_F(LayoutTest, EveryControlHasItsKindParentPlaceAndTabOrder) {
  std::size_t order = 0;
  std::vector<std::string> built;
  for (TComponent* component : form->Components()) {
    // Timers, dialogs and the like are components but not controls. They have no row in the table
    // and would put the two lists out of step.
    if (dynamic_cast<TControl*>(component)) built.push_back(component->Name);
  }
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* control = dynamic_cast<TControl*>(FindComponent(form, row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(IsKind(control, row.kind));
    TWinControl* parent = control->Parent;
    // The lines below read through the parent, so a missing one has to end the test here.
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->Name, row.parent);
    EXPECT_EQ(control->Left, row.left);
    EXPECT_EQ(control->Top, row.top);
    EXPECT_EQ(control->Width, row.width);
    EXPECT_EQ(control->Height, row.height);
    // The order is compared just for rows that state one; -1 is a mark in the table, not a value
    // the control is expected to report.
    if (row.tabOrder >= 0) {
      EXPECT_EQ(control->TabOrder, row.tabOrder);
    }
    // Decided by kind and not by tabOrder, because a panel has an order of 0 or more and still
    // must not take focus.
    if (std::string(row.kind) == "label" || std::string(row.kind) == "shape" ||
        std::string(row.kind) == "panel") {
      EXPECT_FALSE(control->TakesFocus());
    } else {
      EXPECT_TRUE(control->TakesFocus());
    }
    // Keeps the next line from reading past the end when the form has fewer controls than the
    // table.
    ASSERT_LT(order, built.size());
    EXPECT_EQ(built[order++], row.name) << "built out of order";
  }
  // The loop proves that each row has its control; this proves the reverse. A form with one extra
  // control at the end would pass every row and leave order one short of the size.
  EXPECT_EQ(order, built.size()) << "a control the layout does not have";
}

TEST_F(LayoutTest, CaptionsAreByteExactWithTheirTrailingSpaces) {
  for (const auto& [name, caption] : kCaptions) {
    SCOPED_TRACE(name);
    auto* control = dynamic_cast<TControl*>(FindComponent(form, name));
    ASSERT_NE(control, nullptr);
    // Both sides go through AnsiString, so the bytes are compared in one encoding and a lost
    // trailing space shows up as a difference.
    EXPECT_EQ(AnsiString(control->Caption).Bytes(), AnsiString(caption).Bytes());
  }
  // The 15 bytes are seven Latin letters, two CJK characters of two bytes each and four more ASCII
  // characters. The length counts bytes, not characters, so the same label in UTF-8 would be two
  // longer.
  EXPECT_EQ(AnsiString(form->Label10->Caption).Length(), 15 + 8);  // eight trailing spaces
}

TEST_F(LayoutTest, OnlyTheListedControlsShowHints) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* control = dynamic_cast<TControl*>(FindComponent(form, row.name));
    auto hint = kHints.find(row.name);
    if (hint == kHints.end()) {
      // Either condition is enough: a control may keep a hint text as long as it is switched off,
      // or have showing switched on with nothing to show.
      EXPECT_TRUE(AnsiString(control->Hint).IsEmpty() || !control->ShowHint);
    } else {
      EXPECT_EQ(Utf8(control->Hint), hint->second);
      EXPECT_TRUE(control->ShowHint);
    }
  }
}

TEST_F(LayoutTest, CombosHaveTheirItemsStartTextAndIndex) {
  // Text and index are separate expectations because a combo can show a text without having an
  // item selected. U_Port shows COM1 with index -1, while U_Bond shows 9600 with index 6, its
  // place in the list counted from 0.
  struct ComboRow {
    TComboBox* combo;
    std::vector<std::string> items;
    std::string text;
    int index;
  };
  const ComboRow rows[] = {
      {form->U_Port,
       {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10", "COM11",
        "COM12", "COM13", "COM14", "COM15", "COM16"},
       "COM1",
       -1},
      {form->U_Bond,
       {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
        "57600", "115200"},
       "9600",
       6},
      {form->U_Check, {"NONE", "ODD", "EVEN", "SPACE", "MARK"}, "NONE", -1},
      {form->U_Data, {"5", "6", "7", "8"}, "8", -1},
      {form->U_Stop, {"1", "2"}, "1", 0},
  };
  for (const ComboRow& row : rows) {
    SCOPED_TRACE(row.combo->Name);
    std::vector<std::string> items;
    // Converted to UTF-8 so that the items can be compared as one vector with the literals above,
    // which checks their number and order at once.
    for (const AnsiString& item : row.combo->Items()) items.push_back(Utf8(item));
    EXPECT_EQ(items, row.items);
    EXPECT_EQ(Utf8(row.combo->Text), row.text);
    EXPECT_EQ(row.combo->ItemIndex, row.index);
    EXPECT_EQ(row.combo->DropDownCount, 8);
  }
}

TEST_F(LayoutTest, ColoursAndAlignments) {
  EXPECT_EQ(form->Panel1->Color, clSkyBlue);
  EXPECT_EQ(form->Panel4->Color, clTeal);
  EXPECT_EQ(form->Panel8->Color, clTeal);
  EXPECT_EQ(form->Panel4->BevelOuter, bvLowered);
  EXPECT_EQ(form->RXCount->BevelOuter, bvLowered);
  EXPECT_EQ(form->Label11->Color, clYellow);
  EXPECT_EQ(form->Label12->Color, clAqua);
  EXPECT_EQ(form->FrontShow->Color, RGBColor(128, 255, 255));
  EXPECT_EQ(form->FrontShow->Font().Color, clFuchsia);
  EXPECT_EQ(form->U_Status->BrushColor, clRed);
  EXPECT_EQ(form->U_Status->PenColor, clMaroon);
  // These alignments explain the places in kControls. DISPLAY fills what Panel1 and Panel2 leave.
  // Send_Box likewise fills the rest of Panel2: it starts at 169, after the one-pixel edge and
  // Panel6's 168, and is 691 - 169 - 1 = 521 wide and 104 - 27 - 2 = 75 high.
  EXPECT_EQ(form->Panel1->Align, alLeft);
  EXPECT_EQ(form->Panel2->Align, alBottom);
  EXPECT_EQ(form->Panel3->Align, alBottom);
  EXPECT_EQ(form->Panel6->Align, alLeft);
  EXPECT_EQ(form->PANEL7->Align, alBottom);
  EXPECT_EQ(form->DISPLAY->Align, alClient);
  EXPECT_EQ(form->Send_Box->Align, alClient);
  EXPECT_TRUE(form->DISPLAY->WantTabs);
  EXPECT_FALSE(form->Send_Box->WantTabs);
}

// None of these is a control, so no row of kControls covers them and their starting state is
// checked here. Timer1 runs from the start, whereas Timer2 has its interval set but stays off.
TEST_F(LayoutTest, ComponentsWithoutAPlace) {
  EXPECT_EQ(form->Timer1->Interval, 1);
  EXPECT_TRUE(form->Timer1->Enabled);
  EXPECT_EQ(form->Timer2->Interval, 1000);
  EXPECT_FALSE(form->Timer2->Enabled);
  EXPECT_EQ(Utf8(form->OpenDialog1->Filter), "Text Files(*.txt)|*.txt");
  EXPECT_TRUE(form->OpenDialog1->DefaultExt.IsEmpty());
  EXPECT_TRUE(form->OpenDialog1->FileName.IsEmpty());
  EXPECT_EQ(Utf8(form->SaveDialog1->Filter), "Text File(*.txt)|*.txt");
  EXPECT_EQ(Utf8(form->SaveDialog1->DefaultExt), "txt");
  // The suggested name has no extension of its own; that is held apart in DefaultExt, written
  // without a dot.
  EXPECT_EQ(Utf8(form->SaveDialog1->FileName), "RXData");
}

TEST_F(LayoutTest, EveryEventIsBoundToItsHandler) {
  // Pointers let one table hold events of different names, such as OnClick, OnTimer and OnComm,
  // and read them in the form itself. This works because all of them share the type TNotifyEvent;
  // an event of another type could not be listed here.
  const std::pair<const TNotifyEvent*, const char*> bindings[] = {
      {&form->OnCreate, "FormCreate"},
      {&form->U_Port->OnChange, "U_PortChange"},
      {&form->U_Bond->OnChange, "U_BondChange"},
      {&form->U_Check->OnChange, "U_CheckChange"},
      {&form->U_Data->OnChange, "U_DataChange"},
      {&form->U_Stop->OnChange, "U_StopChange"},
      {&form->U_OPEN->OnClick, "U_OPENClick"},
      {&form->T_Clear->OnClick, "T_ClearClick"},
      {&form->T_Stop->OnClick, "T_StopClick"},
      {&form->T_Save->OnClick, "T_SaveClick"},
      {&form->T_TypeSet->OnClick, "T_TypeSetClick"},
      {&form->T_Type_Hex->OnClick, "T_Type_HexClick"},
      {&form->T_Type_Dec->OnClick, "T_Type_DecClick"},
      {&form->T_SaveAs->OnClick, "T_SaveAsClick"},
      {&form->MSComm1->OnComm, "MSComm1Comm"},
      {&form->S_Clear->OnClick, "S_ClearClick"},
      {&form->Auto_Send->OnClick, "Auto_SendClick"},
      {&form->Send_Button->OnClick, "Send_ButtonClick"},
      {&form->AutoSend_Time->OnChange, "AutoSend_TimeChange"},
      {&form->Label11->OnClick, "Label11Click"},
      {&form->Label12->OnClick, "Label12Click"},
      {&form->ClearTXRX->OnClick, "ClearTXRXClick"},
      {&form->Send_Files->OnClick, "Send_FilesClick"},
      {&form->Close_Uart->OnClick, "Close_UartClick"},
      {&form->FrontShow->OnClick, "FrontShowClick"},
      {&form->Open_Filse->OnClick, "Open_FilseClick"},
      {&form->Send_Box->OnChange, "Send_BoxChange"},
      {&form->Timer1->OnTimer, "Timer1Timer"},
      {&form->Timer2->OnTimer, "Timer2Timer"},
  };
  // Compares the name stored with the event and calls no handler, so no port is touched and no
  // dialog opens. Two handlers swapped by mistake, such as those of T_Type_Hex and T_Type_Dec,
  // fail here although both events are bound.
  for (const auto& [event, name] : bindings) EXPECT_EQ(event->Name, name);
  // Nothing else reacts: the auto-clear box, the receive area and the other labels and panels.
  EXPECT_FALSE(form->T_AutoClear->OnClick);
  EXPECT_FALSE(form->DISPLAY->OnChange);
  EXPECT_FALSE(form->Label10->OnClick);
  EXPECT_FALSE(form->RXCount->OnClick);
}
