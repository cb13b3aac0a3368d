// GBK conversions through Qt's converter (ICU-backed on Debian: windows-936).
#include "platform/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString GbkToPlainUnicode(std::string_view bytes) {
  // A decoder made afresh for each call carries no state over: a lead byte ending one call never
  // pairs with the next call's first byte.
  QStringDecoder decoder("GBK");
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string PlainUnicodeToGbk(const QString& text) {
  QStringEncoder encoder("GBK");
  QByteArray encoded = encoder.encode(text);
  // The explicit size keeps zero bytes inside the text, which a plain C-string copy would cut at.
  return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

QString GbkToUnicode(std::string_view bytes) { return GbkToPlainUnicode(bytes); }

std::string UnicodeToGbk(const QString& text) { return PlainUnicodeToGbk(text); }
