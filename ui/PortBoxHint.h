// The hint of the port box: one line per COM number of the box with the device behind it and
// whether that device is there now, then the port-table folder, so a user with a USB adapter
// sees which COM to pick. Read afresh at each call.
#pragma once

#include "platform/AnsiString.h"

AnsiString PortBoxHint();
