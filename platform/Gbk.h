// The GBK code page (Windows code page 936) at the boundary to Qt's Unicode. Only the platform
// layer converts; everywhere else text stays GBK bytes.
//
// GbkToUnicode is reversible: UnicodeToGbk(GbkToUnicode(b)) == b for every byte string b.
// Bytes that are not a GBK character (control bytes, a lone lead byte, an invalid pair, 0xFF)
// become stand-in glyphs that map back to the same byte. A character GBK cannot hold becomes '?'.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString GbkToUnicode(std::string_view bytes);
std::string UnicodeToGbk(const QString& text);

// Plain conversions for captions, messages and file names (no stand-ins: control bytes pass as
// they are).
QString GbkToPlainUnicode(std::string_view bytes);
std::string PlainUnicodeToGbk(const QString& text);
