// The glyph cache bound: counting here, the release through Qt's private font engine classes.
#include "platform/internal/GlyphCacheBound.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTransform>
#include <QtGlobal>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#if __has_include(<private/qfont_p.h>) && __has_include(<private/qfontengine_ft_p.h>)
#define TRELLAN_GLYPH_RELEASE 1
#include <private/qfont_p.h>
#include <private/qfontengine_ft_p.h>
#endif

namespace GlyphCacheBound {
namespace {

struct State {
  std::array<std::uint64_t, 0x10000 / 64> noted{};  // by UTF-16 unit, since the last release
  std::vector<char16_t> units;                      // the same, as a list
  long releases = 0;
};

State& Get() {
  static State state;
  return state;
}

bool CanRelease() {
#ifdef TRELLAN_GLYPH_RELEASE
  // Private classes change between Qt versions: only the one built against is known.
  static const bool sameQt = std::strcmp(qVersion(), QT_VERSION_STR) == 0;
  return sameQt && qApp && QThread::currentThread() == qApp->thread();
#else
  return false;
#endif
}

#ifdef TRELLAN_GLYPH_RELEASE
// The transforms glyphs are drawn with: none, and each screen's pixel ratio.
std::vector<QTransform> DrawingTransforms() {
  std::vector<QTransform> transforms{QTransform()};
  std::set<qreal> ratios;
  for (QScreen* screen : QGuiApplication::screens()) ratios.insert(screen->devicePixelRatio());
  for (qreal ratio : ratios) {
    if (ratio != 1) transforms.push_back(QTransform::fromScale(ratio, ratio));
  }
  return transforms;
}

void Release(const std::vector<char16_t>& units) {
  std::set<QFontEngine*> engines;
  for (const QFontCache::Engine& entry : QFontCache::instance()->engineCache) {
    if (entry.data) engines.insert(entry.data);
  }
  const std::vector<QTransform> transforms = DrawingTransforms();
  for (QFontEngine* engine : engines) {
    // The raster engine's glyph atlases, used where the engine does not cache itself.
    engine->clearGlyphCache(nullptr);
    if (engine->type() != QFontEngine::Freetype) continue;
    auto* freetype = static_cast<QFontEngineFT*>(engine);
    // The images drawn, one set per transform.
    for (const QTransform& transform : transforms) {
      if (QFontEngineFT::QGlyphSet* set = freetype->loadGlyphSet(transform)) set->clear();
    }
    // The metrics of the glyphs laid out, kept apart from the images.
    for (char16_t unit : units) {
      if (const glyph_t glyph = freetype->glyphIndex(unit)) freetype->removeGlyphFromCache(glyph);
    }
  }
}
#endif

}  // namespace

void Note(char16_t unit) {
  State& state = Get();
  std::uint64_t& word = state.noted[unit / 64];
  const std::uint64_t bit = std::uint64_t{1} << (unit % 64);
  if (word & bit) return;
  word |= bit;
  state.units.push_back(unit);
}

bool ReleaseIfPastBound() {
  State& state = Get();
  if (static_cast<int>(state.units.size()) < kDistinctBound || !CanRelease()) return false;
#ifdef TRELLAN_GLYPH_RELEASE
  Release(state.units);
#endif
  state.noted.fill(0);
  state.units.clear();
  ++state.releases;
  return true;
}

Figures Current() {
  const State& state = Get();
  return {state.releases, static_cast<int>(state.units.size()), CanRelease()};
}

}  // namespace GlyphCacheBound
