// Building a window's controls: each made by its form, named, put in its parent and placed.
#pragma once

#include "platform/Controls.h"

template <class Control>
Control* Place(TComponent* form, TWinControl* parent, const char* name, int left, int top,
               int width, int height) {
  auto* control = new Control(form);
  control->Name = name;
  control->Parent = parent;
  control->SetBounds(left, top, width, height);
  return control;
}
