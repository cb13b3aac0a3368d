// The GBK code page (Windows code page 936) at the boundary to Qt's Unicode. Only the platform
// layer converts; everywhere else text stays GBK bytes.
//
// GbkToUnicode is reversible: UnicodeToGbk(GbkToUnicode(b)) == b for every byte string b.
// Bytes that are not a GBK character (control bytes, a lone lead byte, an invalid pair, 0xFF)
// become stand-in glyphs that map back to the same byte. A character GBK cannot hold becomes '?'.
//
// The character tables are taken once, on first use, from Qt's GBK converter, pair by pair, so
// that no byte is ever lost to a replacement character. Every GBK character is one UTF-16 unit.
// Stand-ins: control bytes 0x00-0x1F are the Control Pictures U+2400-U+241F, 0x7F is U+2421,
// and a byte 0x81-0xFF that is no character of its own is the Braille pattern U+2800 + byte.
// GBK holds none of these code points.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

QString GbkToUnicode(std::string_view bytes);
std::string UnicodeToGbk(const QString& text);

// Plain conversions for captions and messages (no stand-ins: control bytes pass as
// they are, a byte that is no character becomes U+FFFD, a stand-in glyph becomes '?').
QString GbkToPlainUnicode(std::string_view bytes);
std::string PlainUnicodeToGbk(const QString& text);

// One character of a GBK byte string as GbkToUnicode shows it.
struct GbkCharacter {
  char16_t unit;  // the character or its stand-in
  int length;     // bytes it takes: 1 or 2
};
// The character that starts at position (which must be inside bytes). A lead byte pairs with a
// valid trail byte after it; otherwise it stands alone.
GbkCharacter DecodeGbkCharacter(std::string_view bytes, std::size_t position);
// Appends the bytes of one UTF-16 unit to out and returns true; returns false (appending nothing)
// when GBK cannot hold it. Stand-ins append the byte they stand for.
bool AppendGbkBytes(char16_t unit, std::string& out);

constexpr bool IsGbkLeadByte(unsigned char byte) {
  return byte >= 0x81 && byte <= 0xFE;
}
constexpr bool IsGbkTrailByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}
