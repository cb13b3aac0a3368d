// The GBK boundary: every byte string survives the trip to Unicode and back, GBK characters show
// as themselves, and what GBK cannot hold becomes '?'.
#include "platform/internal/Gbk.h"

#include <gtest/gtest.h>

#include <QStringEncoder>
#include <random>
#include <string>

namespace {

// Takes ints because a braced list of char would refuse a constant such as 0xB0 where char is
// signed. A zero is appended like the others, whereas a string literal would be cut off at it.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

bool QtCanEncode(char16_t unit) {
  QStringEncoder encoder("GBK");
  const QByteArray encoded = encoder.encode(QString(QChar(unit)));
  return !encoder.hasError() && encoded != "?";
}

TEST(Gbk, EverySingleByteRoundTripsAsOneVisibleCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string bytes = Bytes({byte});
    const QString shown = GbkToUnicode(bytes);
    ASSERT_EQ(shown.size(), 1) << byte;
    if (byte < 0x20 || byte >= 0x7F) {
      EXPECT_TRUE(shown[0].isPrint()) << byte;
    }
    EXPECT_EQ(UnicodeToGbk(shown), bytes) << byte;
  }
}

TEST(Gbk, EveryPairIsOneCharacterThatEncodesBackToThePair) {
  int pairs = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes = Bytes({lead, trail});
      const QString shown = GbkToUnicode(bytes);
      ASSERT_EQ(shown.size(), 1) << std::hex << lead << ' ' << trail;
      ASSERT_EQ(UnicodeToGbk(shown), bytes) << std::hex << lead << ' ' << trail;
      ASSERT_EQ(GbkToPlainUnicode(bytes), shown);
      ++pairs;
    }
  }
  // 126 lead bytes times 190 trail bytes, 0x7F being left out of the 191 from 0x40 to 0xFE.
  EXPECT_EQ(pairs, 23940);
}

TEST(Gbk, KnownBytesShowAsExpected) {
  struct Case {
    std::string bytes;
    std::u16string shown;
  };
  const Case cases[] = {
      {Bytes({0xB0, 0xA1}), u"啊"},
      {Bytes({0x80}), u"€"},
      {"Hi\r\n", u"Hi\u240D\u240A"},
      {Bytes({0x00, 0x09, 0x1F, 0x7F}), u"\u2400\u2409\u241F\u2421"},
      {Bytes({'A', 0x81}), u"A\u2881"},                // lone lead byte at the end
      {Bytes({0x81, '0', 0xB0, 0xA1}), u"\u28810啊"},  // invalid pair: the lead stands alone
      {Bytes({0xB0, 0x7F}), u"\u28B0\u2421"},
      {Bytes({0xFF, 0xB0, 0xA1}), u"\u28FF啊"},
      {Bytes({0xB0, 0xA1, 0xA1}), u"啊\u28A1"},  // pairs are taken from the left
  };
  for (const Case& c : cases) {
    const QString shown = GbkToUnicode(c.bytes);
    EXPECT_EQ(shown, QString::fromStdU16String(c.shown)) << c.bytes;
    EXPECT_EQ(UnicodeToGbk(shown), c.bytes);
  }
}

TEST(Gbk, StandInsAreNoGbkCharacters) {
  for (int byte = 0; byte < 256; ++byte) {
    const QString shown = GbkToUnicode(Bytes({byte}));
    if (byte >= 0x20 && byte < 0x7F) continue;
    if (byte == 0x80) continue;  // the euro sign is a real character
    // If a GBK character shared this code point, encoding it back could not tell the character
    // from the bare byte.
    EXPECT_FALSE(QtCanEncode(shown[0].unicode())) << byte;
    EXPECT_EQ(PlainUnicodeToGbk(shown), "?") << byte;
  }
}

TEST(Gbk, RandomByteStringsRoundTrip) {
  std::mt19937 random(936);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // Lengths run from 0 to 39, fifty rounds each, so the empty string takes part too.
    for (int i = round % 40; i > 0; --i) bytes += static_cast<char>(byte(random));
    ASSERT_EQ(UnicodeToGbk(GbkToUnicode(bytes)), bytes);
  }
}

TEST(Gbk, CharactersGbkCannotHoldBecomeQuestionMarks) {
  struct Case {
    std::u16string typed;
    std::string bytes;
  };
  const Case cases[] = {
      {u"\u05D0", "?"},                        // Hebrew
      {u"A\U0001F600B", "A?B"},                // outside the BMP: one '?'
      {u"\xD800x", "?x"},                      // lone surrogate
      {u"\u2881\u2400", Bytes({0x81, 0x00})},  // stand-ins map back
      {u"啊\t€", Bytes({0xB0, 0xA1, 0x09, 0x80})},
  };
  for (const Case& c : cases) {
    // Checked in this direction alone: a typed tab and U+2409 both encode to 0x09, which decodes
    // to U+2409 and not to the tab.
    EXPECT_EQ(UnicodeToGbk(QString::fromStdU16String(c.typed)), c.bytes);
  }
}

TEST(Gbk, PlainConversionsPassControlBytesAndCaptions) {
  const std::string caption = "\xB4\xF2\xBF\xAA\xB4\xAE\xBF\xDA\r\n";  // 打开串口 CR LF
  EXPECT_EQ(GbkToPlainUnicode(caption), QString::fromUtf8("打开串口\r\n"));
  EXPECT_EQ(PlainUnicodeToGbk(QString::fromUtf8("打开串口\r\n")), caption);
  // U+FFFD does not tell which byte it replaced, so unlike GbkToUnicode this conversion cannot be
  // undone for a lone lead byte.
  EXPECT_EQ(GbkToPlainUnicode(Bytes({'A', 0x81})), QString::fromUtf8("A\uFFFD"));
  EXPECT_EQ(PlainUnicodeToGbk(QString::fromUtf8("A\u05D0")), "A?");
}

}  // namespace
