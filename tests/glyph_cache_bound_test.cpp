// The glyph cache bound: when it releases, that a shown text area's layout and frame end drive
// it, that the text looks the same drawn after a release, and that the font engine's images go.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "fixtures/ShownArea.h"
#include "platform/internal/FrameRate.h"
#include "platform/internal/GlyphCacheBound.h"
#include "platform/internal/MemoView.h"

#if __has_include(<private/qfont_p.h>) && __has_include(<private/qfontengine_ft_p.h>)
#define TRELLAN_GLYPH_ENGINE_VISIBLE 1
#include <private/qfont_p.h>
#include <private/qfontengine_ft_p.h>
#endif

namespace {

using namespace GlyphCacheBound;

// Releases once, so that counting starts from nothing whatever ran before.
void StartCounting() {
  for (char16_t unit = 0x4E00; Current().noted < kDistinctBound; ++unit) Note(unit);
  ASSERT_TRUE(ReleaseIfPastBound());
  ASSERT_EQ(Current().noted, 0);
}

// count GBK characters from B0A1 on, lines of 40, as a device might send them.
std::string GbkCharacters(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += static_cast<char>(0xB0 + i / 94);
    bytes += static_cast<char>(0xA1 + i % 94);
    if (i % 40 == 39) bytes += "\r\n";
  }
  return bytes;
}

TEST(GlyphCacheBoundTest, ReleasesOnceTheBoundOfDistinctCharactersIsReached) {
  ASSERT_TRUE(Current().canRelease) << "built without Qt's private font engine headers";
  struct Case {
    const char* name;
    int distinct;
    int timesEach;
    bool releases;
  };
  for (const Case& c : {Case{"one short of the bound", kDistinctBound - 1, 1, false},
                        Case{"the bound", kDistinctBound, 1, true},
                        Case{"repeats count once", kDistinctBound - 1, 3, false},
                        Case{"well past the bound", 3 * kDistinctBound, 1, true}}) {
    SCOPED_TRACE(c.name);
    StartCounting();
    const long before = Current().releases;
    for (int time = 0; time < c.timesEach; ++time) {
      for (int i = 0; i < c.distinct; ++i) Note(static_cast<char16_t>(0x4E00 + i));
    }
    EXPECT_EQ(Current().noted, c.distinct);
    EXPECT_EQ(ReleaseIfPastBound(), c.releases);
    EXPECT_EQ(Current().releases, before + (c.releases ? 1 : 0));
    EXPECT_EQ(Current().noted, c.releases ? 0 : c.distinct);
    EXPECT_FALSE(ReleaseIfPastBound()) << "a second call right after has nothing to count";
  }
}

// The receive area shown, filled with new characters: its layout notes them, the frame end
// releases, and what it shows is painted the same after the release as before.
TEST(GlyphCacheBoundTest, AShownAreaReleasesAtTheFrameEndAndPaintsTheSame) {
  StartCounting();
  ShownArea area;
  TMemo* memo = area.memo;
  memo->Text = AnsiString::FromBytes(GbkCharacters(kDistinctBound + 100) + "\r\nend 0123 !@#");
  memo->View()->Flush();
  const QImage before = memo->View()->viewport()->grab().toImage();
  ASSERT_GE(Current().noted, kDistinctBound);

  const long releases = Current().releases;
  RunFrameEndWork();
  EXPECT_EQ(Current().releases, releases + 1);
  EXPECT_EQ(Current().noted, 0);
  EXPECT_EQ(memo->View()->viewport()->grab().toImage(), before);
}

#ifdef TRELLAN_GLYPH_ENGINE_VISIBLE
// The FreeType engine drawing a character, and the glyph's index in it.
std::pair<QFontEngineFT*, glyph_t> EngineDrawing(const QFont& font, char32_t character) {
  QFontEngine* engine = QFontPrivate::get(font)->engineForScript(QChar::Script_Han);
  glyph_t glyph = engine->glyphIndex(character);
  if (engine->type() == QFontEngine::Multi) {
    auto* multi = static_cast<QFontEngineMulti*>(engine);
    engine = multi->engine(QFontEngineMulti::highByte(glyph));
    glyph &= 0xffffff;
  }
  EXPECT_EQ(engine->type(), QFontEngine::Freetype);
  return {static_cast<QFontEngineFT*>(engine), glyph};
}

QImage Drawn(const QFont& font, const QString& text) {
  QImage image(400, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.drawText(QPoint(0, 24), text);
  return image;
}

TEST(GlyphCacheBoundTest, TheEnginesGlyphImagesGoAndComeBackTheSame) {
  StartCounting();
  QFont font("WenQuanYi Micro Hei");
  font.setPixelSize(14);
  const QString text = QString::fromUtf8("中文 text 字符 0123");
  const QImage first = Drawn(font, text);
  const auto [engine, glyph] = EngineDrawing(font, U'中');
  ASSERT_NE(glyph, 0u);
  QFontEngineFT::QGlyphSet* images = engine->loadGlyphSet(QTransform());
  ASSERT_NE(images, nullptr);
  ASSERT_NE(images->getGlyph(glyph), nullptr) << "drawn at x 0: cached at subpixel offset 0";

  for (char16_t unit = 0x4E00; Current().noted < kDistinctBound; ++unit) Note(unit);
  ASSERT_TRUE(ReleaseIfPastBound());
  EXPECT_EQ(engine->loadGlyphSet(QTransform())->getGlyph(glyph), nullptr);
  EXPECT_EQ(Drawn(font, text), first);
}
#endif

}  // namespace
