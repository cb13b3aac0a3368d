// GlyphCacheBound: keeps the glyph images of Qt's FreeType font engines from growing without end.
// An engine keeps every glyph it has drawn (an image per subpixel offset, and the metrics of every
// glyph laid out) for as long as it lives, and the fonts of the windows live as long as the
// program. Text areas showing a device's bytes as GBK text, binary noise included, draw new
// characters for hours (GBK has some 22,000), so that cache grew by about 450 KB a minute.
//
// The text areas note each character they lay out. Once kDistinctBound different characters were
// noted since the last release, the next ReleaseIfPastBound() drops the glyph images and metrics
// the engines hold; what is drawn next is rasterised again, the same as before.
//
// The release uses Qt's private font engine API (qt6-base-private-dev), kept to GlyphCacheBound.cpp.
// It runs only when Qt at run time is the version the program was built with, the engines are
// FreeType's and the GUI thread calls it; elsewhere the bound only counts and releases nothing.
// Platform-internal; GUI thread only.
#pragma once

#include <cstdint>

namespace GlyphCacheBound {

// Distinct characters between releases: more than the characters of everyday Chinese text (about
// 3,500), so that text which repeats its characters is not drawn anew again and again, and a
// fifth of GBK's, so that noise shown as GBK keeps the cache at a few MB.
constexpr int kDistinctBound = 4096;

// Counts unit once until the next release. Cheap: a bit test per character laid out.
void Note(char16_t unit);

// Releases the glyph caches if kDistinctBound characters were noted since the last release, and
// starts counting anew. Returns whether it released.
bool ReleaseIfPastBound();

struct Figures {
  long releases = 0;        // since the program started
  int noted = 0;            // distinct characters noted since the last release
  bool canRelease = false;  // built with the private API and running on its Qt version
};
Figures Current();

}  // namespace GlyphCacheBound
