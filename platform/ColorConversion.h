// TColor (0x00BBGGRR, or one of the system colours) to Qt's colour, and the Qt font of a font
// spec. Platform-internal.
#pragma once

#include <QColor>
#include <QFont>

#include "platform/Controls.h"

QColor ToQColor(TColor color);
QFont ToQFont(const TFontSpec& font);
