// AnsiString: shared GBK bytes, copied only when a shared copy is changed.
#include "platform/AnsiString.h"

#include <QString>
#include <algorithm>

#include "platform/internal/Gbk.h"

namespace {

// Text is held as GBK bytes behind a shared pointer, where null stands for the empty string. The
// constructors convert from UTF-8 and ToUtf8 converts back, both skipping the work for pure ASCII,
// which is the same in either encoding; FromBytes converts nothing. Reading goes through Bytes,
// which answers null with one static empty string, and appending goes through Mutable.
const std::string& EmptyBytes() {
  static const std::string empty;
  return empty;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return PlainUnicodeToGbk(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace

AnsiString::AnsiString() = default;

AnsiString::AnsiString(const char* utf8Literal) {
  // A null pointer gives an empty string.
  std::string_view text(utf8Literal ? utf8Literal : "");
  if (!text.empty()) bytes_ = std::make_shared<std::string>(Utf8ToGbk(text));
}

AnsiString::AnsiString(const std::string& utf8) {
  if (!utf8.empty()) bytes_ = std::make_shared<std::string>(Utf8ToGbk(utf8));
}

AnsiString AnsiString::FromBytes(std::string_view bytes) {
  AnsiString result;
  if (!bytes.empty()) result.bytes_ = std::make_shared<std::string>(bytes);
  return result;
}

AnsiString AnsiString::FromBytes(const char* bytes, std::size_t count) {
  return FromBytes(std::string_view(bytes, count));
}

const std::string& AnsiString::Bytes() const {
  return bytes_ ? *bytes_ : EmptyBytes();
}

// Detaches before a change: after b = a, b += 'x' gives b its own copy and leaves a as it was.
std::string& AnsiString::Mutable() {
  if (!bytes_) {
    bytes_ = std::make_shared<std::string>();
  } else if (bytes_.use_count() > 1) {
    bytes_ = std::make_shared<std::string>(*bytes_);
  }
  return *bytes_;
}

AnsiString AnsiString::SubString(int start, int count) const {
  const std::string& bytes = Bytes();
  if (start < 1) {
    // Positions before the first byte use up count: SubString(-1, 4) becomes start 1, count 2.
    count += start - 1;
    start = 1;
  }
  if (count <= 0 || start > static_cast<int>(bytes.size())) return AnsiString();
  // substr cuts a count that runs past the end.
  return FromBytes(std::string_view(bytes).substr(static_cast<std::size_t>(start - 1),
                                                  static_cast<std::size_t>(count)));
}

std::string AnsiString::ToUtf8() const {
  if (IsAscii(Bytes())) return Bytes();
  return GbkToPlainUnicode(Bytes()).toStdString();
}

AnsiString& AnsiString::operator+=(const AnsiString& other) {
  if (other.IsEmpty()) return *this;
  if (IsEmpty()) {
    // Appending to an empty string shares the other's bytes instead of copying them.
    bytes_ = other.bytes_;
    return *this;
  }
  Mutable() += other.Bytes();
  return *this;
}

AnsiString& AnsiString::operator+=(char byte) {
  Mutable() += byte;
  return *this;
}

AnsiString operator+(const AnsiString& a, const AnsiString& b) {
  // Shares a's bytes until += detaches result, so a stays unchanged.
  AnsiString result = a;
  result += b;
  return result;
}

AnsiString operator+(const AnsiString& a, const char* utf8Literal) {
  return a + AnsiString(utf8Literal);
}

AnsiString operator+(const char* utf8Literal, const AnsiString& b) {
  return AnsiString(utf8Literal) + b;
}
