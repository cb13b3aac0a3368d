// The about window: the program's title and the maker's contact lines.
#include "ui/Unit2.h"

#include "ui/Placement.h"

// Builds a small fixed window in code: CreateLayout sets the form's own properties, then places
// four labels and one button, whose click handler closes the window.
TForm2* Form2 = nullptr;

namespace {

TLabel* PlaceLabel(TForm2* form, const char* name, int left, int top, int width, int height,
                   const char* caption) {
  TLabel* label = Place<TLabel>(form, form, name, left, top, width, height);
  label->Caption = caption;
  return label;
}

}  // namespace

// Leaves the label and button pointers unset; they hold nothing usable until CreateLayout has run.
TForm2::TForm2(TComponent* owner) : TForm(owner) {}

void TForm2::CreateLayout() {
  Name = "Form2";
  Caption = "Trellan";
  ClientWidth = 241;
  ClientHeight = 114;
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Position = poScreenCenter;
  Color = clSkyBlue;
  SetFont(TFontSpec{});

  Label1 = PlaceLabel(this, "Label1", 48, 8, 161, 20, "TrellanV1.2        ");
  // Only the title label gets this font; the other labels are given none of their own.
  TFontSpec titleFont;
  titleFont.PixelHeight = 16;
  Label1->SetFont(titleFont);
  Label2 = PlaceLabel(this, "Label2", 76, 32, 84, 13, "Morvath制作    ");
  // The maker's contact lines are placeholders on a reserved example domain.
  Label3 = PlaceLabel(this, "Label3", 80, 48, 73, 13, "IM:000000000");
  Label4 = PlaceLabel(this, "Label4", 48, 64, 134, 13, "E-mail:dev@example.org");
  // The lowest control: it ends at 88 + 21 = 109, within the client height of 114, so another row
  // below needs a taller window.
  Button1 = Place<TButton>(this, this, "Button1", 96, 88, 49, 21);
  Button1->Caption = "确定";
  Button1->TabOrder = 0;
  Button1->OnClick = Bind(this, &TForm2::Button1Click, "Button1Click");
  ApplyTabOrder();
}

void TForm2::Button1Click(TObject* /*Sender*/) {
  Close();
}
