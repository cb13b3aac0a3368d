// The file dialogs. Execute() shows the dialog modally (a nested event loop: timers go on) and
// returns true when the user confirms a file, false when they cancel. A confirmed dialog holds the
// chosen file's full path in FileName; a cancelled one keeps the name it had.
//
// Filter is "Description|pattern" as in "Text Files(*.txt)|*.txt". The save dialog adds
// DefaultExt to a name typed without an extension, starts from FileName, and replaces an existing
// file without asking.
#pragma once

#include "platform/Controls.h"
#include "platform/FileName.h"

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner);
  AnsiString Filter;
  AnsiString DefaultExt;
  TFileName FileName;  // the user's own name, never converted to GBK
  virtual bool Execute();

 protected:
  bool saving_ = false;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* owner);
};
