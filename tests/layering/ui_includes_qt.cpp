// Must not compile: with what the ui library hands its users, <QWidget> is not on the include path.
#include <QWidget>

#include "ui/Unit1.h"
