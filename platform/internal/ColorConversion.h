// TColor (0x00BBGGRR, or one of the system colours) to Qt's colour, and a TFontSpec to its Qt
// font. Platform-internal.
#pragma once

#include <QColor>
#include <QFont>

#include "platform/Graphics.h"

QColor ToQColor(TColor color);
QFont ToQFont(const TFontSpec& font);
