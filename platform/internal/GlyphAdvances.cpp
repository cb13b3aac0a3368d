// Per-font advance caches.
#include "platform/internal/GlyphAdvances.h"

#include <QChar>
#include <QString>
#include <map>

#include "platform/internal/GlyphCacheBound.h"

std::shared_ptr<GlyphAdvances> GlyphAdvances::For(const QFont& font) {
  // Kept for the whole run: a program uses a handful of fonts.
  static std::map<QString, std::shared_ptr<GlyphAdvances>> caches;
  std::shared_ptr<GlyphAdvances>& cache = caches[font.key()];
  if (!cache) cache = std::make_shared<GlyphAdvances>(font);
  return cache;
}

GlyphAdvances::GlyphAdvances(const QFont& font) : metrics_(font), advances_(0x10000, -1.0f) {}

double GlyphAdvances::Advance(char16_t unit) {
  GlyphCacheBound::Note(unit);
  float& advance = advances_[unit];
  if (advance < 0) advance = static_cast<float>(metrics_.horizontalAdvance(QChar(unit)));
  return advance;
}
