// clang-format off
// The standard control kinds. Which changes raise which events (the rules handlers rely on):
//
// | control      | raises                                   | raised by code?                           |
// |--------------|------------------------------------------|-------------------------------------------|
// | TLabel       | OnClick on a mouse click                 | never                                     |
// | TPanel       | OnClick on a mouse click                 | never                                     |
// | TButton      | OnClick on a click (mouse, space, enter) | Click() runs it                           |
// | TCheckBox    | OnClick whenever Checked changes         | yes: Checked set to a different state     |
// | TRadioButton | OnClick when it becomes checked          | yes: Checked set true on an unchecked one |
// | TEdit        | OnChange whenever its text changes       | yes: Text set to a different text         |
// | TComboBox    | OnChange when the user picks an item or  | never: ItemIndex and Text set by code     |
// |              | edits the text (see below)               | raise nothing                             |
// | TComboBox    | nothing when the focus leaves it: its    | -                                         |
// |              | text and ItemIndex stay as they were     |                                           |
// clang-format on
//
// Radio buttons with the same parent form one group: checking one unchecks the others (which
// raise nothing). A disabled control takes no user input but its state can still be set by code.
//
// Combo box typing: after a typed character, a text that is the beginning of an item (letter case
// aside) is completed to the first such item, which becomes selected, with the completed part
// selected so the next keystroke replaces it; a text that fits no item, and any deletion, leaves
// ItemIndex at -1. Each such edit raises OnChange once. Text set by code keeps ItemIndex when it
// is the selected item's text and makes it -1 otherwise.
//
// Events raised by the user enter through Application->Dispatch; events raised by code run their
// handler inside the setter, so an error goes on to the code that changed the state.
#pragma once

#include <vector>

#include "platform/Controls.h"

class QString;
class ComboTyping;

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  Property<TBevelCut> BevelOuter;  // bvRaised (default) or bvLowered, 1 pixel
  int BevelInset() const override;
  TNotifyEvent OnClick;

 protected:
  AnsiString GetCaption() const override;
  void SetCaption(const AnsiString& caption) override;
  void ApplyColor(TColor color) override;
};

// One line of static text sized to its caption; trailing spaces are part of it. Without a Color
// of its own it is transparent over its parent.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  Property<bool> Transparent;
  TNotifyEvent OnClick;

 protected:
  AnsiString GetCaption() const override;
  void SetCaption(const AnsiString& caption) override;
  void ApplyColor(TColor color) override;
  void ApplyFont(const TFontSpec& font) override;
  // The widget takes the caption's size at the control's place; Width and Height keep the
  // bounds as laid out.
  void ApplyBounds(int left, int top, int width, int height) override;

 private:
  void ApplyBackground();
  bool ownColor_ = false;
  bool transparent_ = false;
};

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner);
  void Click();  // as if the user clicked it (nothing when disabled)
  TNotifyEvent OnClick;

 protected:
  AnsiString GetCaption() const override;
  void SetCaption(const AnsiString& caption) override;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* owner);
  Property<bool> Checked;
  TNotifyEvent OnClick;

 protected:
  AnsiString GetCaption() const override;
  void SetCaption(const AnsiString& caption) override;
  void ApplyColor(TColor color) override;
};

class TRadioButton : public TControl {
 public:
  explicit TRadioButton(TComponent* owner);
  Property<bool> Checked;
  TNotifyEvent OnClick;

 protected:
  AnsiString GetCaption() const override;
  void SetCaption(const AnsiString& caption) override;
  void ApplyColor(TColor color) override;
};

// One line of editable text. Text the user types that GBK cannot hold becomes '?'.
class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  Property<AnsiString> Text;
  TNotifyEvent OnChange;
};

class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* owner);
  void SetItems(const std::vector<AnsiString>& items);
  std::vector<AnsiString> Items() const;
  Property<int> ItemIndex;  // -1: none selected
  Property<AnsiString> Text;
  Property<int> DropDownCount;
  TNotifyEvent OnChange;

 private:
  void UserEdited(const QString& text);
  ComboTyping* typing_;
};

enum TShapeType { stCircle };

// A filled circle centred in its box, diameter the smaller side, 1-pixel outline.
class TShape : public TControl {
 public:
  explicit TShape(TComponent* owner);
  Property<TShapeType> Shape;
  Property<TColor> BrushColor;
  Property<TColor> PenColor;
};
