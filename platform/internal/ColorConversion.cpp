// System colours come from the application's palette when asked, so they follow the desktop.
#include "platform/internal/ColorConversion.h"

#include <QApplication>
#include <QPalette>

#include "platform/internal/Gbk.h"

QColor ToQColor(TColor color) {
  const QPalette palette = QApplication::palette();
  switch (color) {
    case clBtnFace:
      return palette.color(QPalette::Button);
    case clWindowText:
      return palette.color(QPalette::WindowText);
    case clWindow:
      return palette.color(QPalette::Base);
    default:
      return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                    static_cast<int>((color >> 16) & 0xFF));
  }
}

QFont ToQFont(const TFontSpec& font) {
  // A face the desktop lacks falls back through fontconfig to a sans-serif one.
  QFont result(GbkToPlainUnicode(font.Name.Bytes()));
  result.setStyleHint(QFont::SansSerif);
  result.setPixelSize(font.PixelHeight);
  return result;
}
