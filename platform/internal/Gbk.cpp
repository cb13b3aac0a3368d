// GBK conversions over tables built once from Qt's converter (ICU-backed on Debian: windows-936).
// Qt decodes a bad pair to U+FFFD, which would lose the bytes, so whole strings never go through
// Qt here: each pair is decoded once into a table and strings are converted byte by byte.
#include "platform/internal/Gbk.h"

#include <QByteArray>
#include <QStringDecoder>
#include <array>
#include <cstdint>
#include <memory>

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;
constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;
constexpr char16_t kBraillePatterns = 0x2800;

// What a UTF-16 unit encodes to: 0 nothing; kSingle | byte a character of one byte;
// kStandIn | byte a stand-in for a byte; otherwise the two bytes lead << 8 | trail.
constexpr std::uint16_t kSingle = 0x100;
constexpr std::uint16_t kStandIn = 0x200;

struct GbkTables {
  std::array<char16_t, 0x10000> pairs{};  // lead << 8 | trail -> character; 0 for no character
  std::array<char16_t, 256> singles{};    // byte alone -> character or stand-in
  std::array<char16_t, 256> plainSingles{};
  std::array<std::uint16_t, 0x10000> encoding{};
};

char16_t StandInFor(unsigned char byte) {
  if (byte < 0x20) return static_cast<char16_t>(kControlPictures + byte);
  if (byte == 0x7F) return kDeletePicture;
  return static_cast<char16_t>(kBraillePatterns + byte);
}

void DecodePairs(GbkTables& tables) {
  // Every pair followed by a line feed, which no pair contains, so one decode yields one
  // segment per pair and a bad pair cannot disturb its neighbours.
  QByteArray allPairs;
  allPairs.reserve(126 * 190 * 3);
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (!IsGbkTrailByte(static_cast<unsigned char>(trail))) continue;
      allPairs.append(static_cast<char>(lead));
      allPairs.append(static_cast<char>(trail));
      allPairs.append('\n');
    }
  }
  QStringDecoder decoder("GBK");
  const QString decoded = decoder.decode(allPairs);
  qsizetype segmentStart = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (!IsGbkTrailByte(static_cast<unsigned char>(trail))) continue;
      const qsizetype segmentEnd = decoded.indexOf(u'\n', segmentStart);
      if (segmentEnd < 0) return;  // the converter gave up: the remaining pairs stay bad
      if (segmentEnd - segmentStart == 1) {
        const char16_t unit = decoded[segmentStart].unicode();
        if (unit != kReplacementCharacter && !QChar::isSurrogate(unit) && unit >= 0x80 &&
            tables.encoding[unit] == 0) {
          tables.pairs[static_cast<std::size_t>(lead << 8 | trail)] = unit;
          tables.encoding[unit] = static_cast<std::uint16_t>(lead << 8 | trail);
        }
      }
      segmentStart = segmentEnd + 1;
    }
  }
}

std::unique_ptr<GbkTables> BuildTables() {
  auto tables = std::make_unique<GbkTables>();
  // Single bytes and stand-ins first, so that no pair can claim a stand-in's code point.
  for (int byte = 0; byte < 256; ++byte) {
    const auto value = static_cast<unsigned char>(byte);
    char16_t plain = kReplacementCharacter;
    if (byte < 0x80) plain = static_cast<char16_t>(byte);
    tables->plainSingles[value] = plain;
    tables->singles[value] = (byte < 0x20 || byte >= 0x7F) ? StandInFor(value) : plain;
    if (byte < 0x80) tables->encoding[value] = kSingle | value;
    if (byte < 0x20 || byte >= 0x7F)
      tables->encoding[StandInFor(value)] = static_cast<std::uint16_t>(kStandIn | value);
  }
  DecodePairs(*tables);
  // 0x80 is the euro sign on its own in this code page.
  QStringDecoder euroDecoder("GBK");
  const QString euro = euroDecoder.decode(QByteArray(1, '\x80'));
  if (euro.size() == 1 && euro[0].unicode() != kReplacementCharacter) {
    const char16_t unit = euro[0].unicode();
    tables->singles[0x80] = unit;
    tables->plainSingles[0x80] = unit;
    tables->encoding[StandInFor(0x80)] = 0;
    tables->encoding[unit] = kSingle | 0x80;
  }
  return tables;
}

const GbkTables& Tables() {
  static const std::unique_ptr<GbkTables> tables = BuildTables();
  return *tables;
}

GbkCharacter Decode(const GbkTables& tables, std::string_view bytes, std::size_t position) {
  const auto lead = static_cast<unsigned char>(bytes[position]);
  if (IsGbkLeadByte(lead) && position + 1 < bytes.size()) {
    const auto trail = static_cast<unsigned char>(bytes[position + 1]);
    const char16_t unit = tables.pairs[static_cast<std::size_t>(lead << 8 | trail)];
    if (unit != 0) return {unit, 2};
  }
  return {tables.singles[lead], 1};
}

template <class Append>
std::string Encode(const QString& text, Append append) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += '?';  // outside the Basic Multilingual Plane: never GBK
      ++i;
      continue;
    }
    if (!append(unit, out)) out += '?';
  }
  return out;
}

}  // namespace

GbkCharacter DecodeGbkCharacter(std::string_view bytes, std::size_t position) {
  return Decode(Tables(), bytes, position);
}

bool AppendGbkBytes(char16_t unit, std::string& out) {
  const std::uint16_t code = Tables().encoding[unit];
  if (code == 0) return false;
  if (code < 0x8100) {
    out += static_cast<char>(code & 0xFF);
  } else {
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  return true;
}

namespace {

// Single bytes become their stand-ins, or, for plain text, themselves.
QString DecodeAll(std::string_view bytes, bool plain) {
  const GbkTables& tables = Tables();
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t position = 0; position < bytes.size();) {
    const GbkCharacter character = Decode(tables, bytes, position);
    const auto byte = static_cast<unsigned char>(bytes[position]);
    const bool single = character.length != 2;
    text += QChar(plain && single ? tables.plainSingles[byte] : character.unit);
    position += static_cast<std::size_t>(character.length);
  }
  return text;
}

}  // namespace

QString GbkToUnicode(std::string_view bytes) {
  return DecodeAll(bytes, false);
}

std::string UnicodeToGbk(const QString& text) {
  return Encode(text, AppendGbkBytes);
}

QString GbkToPlainUnicode(std::string_view bytes) {
  return DecodeAll(bytes, true);
}

std::string PlainUnicodeToGbk(const QString& text) {
  return Encode(text, [](char16_t unit, std::string& out) {
    const std::uint16_t code = Tables().encoding[unit];
    if ((code & 0xFF00) == kStandIn) return false;
    return AppendGbkBytes(unit, out);
  });
}
