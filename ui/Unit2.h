// TForm2: the about window, created hidden at start and shown by the main window's "联系我".
#pragma once

#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TForm2 : public TForm {
 public:
  explicit TForm2(TComponent* owner);
  void CreateLayout() override;

  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TButton* Button1;

  void Button1Click(TObject* Sender);
};

extern TForm2* Form2;
