// Colours and fonts as the controls take them. Apart from the controls so that the conversion to
// Qt's colours and fonts (internal/ColorConversion) needs nothing of the controls.
#pragma once

#include <cstdint>

#include "platform/AnsiString.h"

// Colours as 0x00BBGGRR, the order the program's colour numbers are written in.
using TColor = std::uint32_t;
constexpr TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr TColor clSkyBlue = RGBColor(166, 202, 240);
constexpr TColor clTeal = RGBColor(0, 128, 128);
constexpr TColor clYellow = RGBColor(255, 255, 0);
constexpr TColor clAqua = RGBColor(0, 255, 255);
constexpr TColor clRed = RGBColor(255, 0, 0);
constexpr TColor clMaroon = RGBColor(128, 0, 0);
constexpr TColor clFuchsia = RGBColor(255, 0, 255);
constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);
// System colours: resolved from the desktop's palette when drawn.
constexpr TColor clBtnFace = 0x80000000u;
constexpr TColor clWindowText = 0x80000001u;
constexpr TColor clWindow = 0x80000002u;

struct TFontSpec {
  AnsiString Name = "MS Sans Serif";
  int PixelHeight = 11;
  TColor Color = clWindowText;
};
