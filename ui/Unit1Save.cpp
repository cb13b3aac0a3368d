// Saving the receive area: the first Save and every Save As ask for the file; once one has been
// chosen, Save writes to it again without asking.
#include "ui/TerminalState.h"
#include "ui/Unit1.h"

void TForm1::T_SaveClick(TObject* /*Sender*/) {
  if (Terminal.SaveFileChosen) {
    WriteDisplayToFile();
    return;
  }
  if (!SaveDialog1->Execute()) return;
  Terminal.SaveFileChosen = true;
  WriteDisplayToFile();
}

void TForm1::T_SaveAsClick(TObject* /*Sender*/) {
  if (!SaveDialog1->Execute()) return;
  Terminal.SaveFileChosen = true;
  WriteDisplayToFile();
}

void TForm1::WriteDisplayToFile() {
  DISPLAY->Lines->SaveToFile(SaveDialog1->FileName);
}
