// GlyphAdvances: the advance width of each character in one font, measured once per character and
// shared by every area using that font, so that wrapping a row costs a table look-up per
// character. Platform-internal.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <memory>
#include <vector>

class GlyphAdvances {
 public:
  // The cache of that font (its family, size and style), made on first use.
  static std::shared_ptr<GlyphAdvances> For(const QFont& font);

  explicit GlyphAdvances(const QFont& font);
  // In pixels, as the font lays the character out on its own (fallback fonts included).
  double Advance(char16_t unit);

 private:
  QFontMetricsF metrics_;
  std::vector<float> advances_;  // by UTF-16 unit; negative: not measured yet
};
