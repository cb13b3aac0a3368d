// AnsiString: the byte string every text of the program is held in, in the GBK code page
// (Windows code page 936). Copies share their bytes until one of them is changed, so handing
// a large text around (the send area's whole text on every tick) costs O(1).
//
// Contract:
// - AnsiString("...") from a string literal takes UTF-8 source text and stores it as GBK;
//   characters GBK cannot hold become '?'. Literals are how the program writes its captions.
// - AnsiString::FromBytes(...) takes raw bytes as they are (received data, file contents).
// - Positions are 1-based, as in the rest of the program's vocabulary: s[1] is the first byte.
// - Length() counts bytes, so a GBK character counts two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AnsiString {
 public:
  AnsiString();
  AnsiString(const char* utf8Literal);  // NOLINT: literals convert implicitly by design
  AnsiString(const std::string& utf8);  // NOLINT

  static AnsiString FromBytes(std::string_view bytes);
  static AnsiString FromBytes(const char* bytes, std::size_t count);

  int Length() const { return static_cast<int>(Bytes().size()); }
  bool IsEmpty() const { return Bytes().empty(); }
  // The byte at 1-based position i, as an unsigned value.
  std::uint8_t operator[](int i) const { return static_cast<std::uint8_t>(Bytes()[i - 1]); }
  // count bytes from 1-based position start (clipped to the string).
  AnsiString SubString(int start, int count) const;

  const std::string& Bytes() const;
  const char* c_str() const { return Bytes().c_str(); }
  // The text as UTF-8, for messages to a terminal and for tests.
  std::string ToUtf8() const;

  AnsiString& operator+=(const AnsiString& other);
  AnsiString& operator+=(char byte);
  friend AnsiString operator+(const AnsiString& a, const AnsiString& b);
  friend AnsiString operator+(const AnsiString& a, const char* utf8Literal);
  friend AnsiString operator+(const char* utf8Literal, const AnsiString& b);
  friend bool operator==(const AnsiString& a, const AnsiString& b) {
    return a.Bytes() == b.Bytes();
  }
  friend bool operator!=(const AnsiString& a, const AnsiString& b) { return !(a == b); }

 private:
  std::string& Mutable();
  std::shared_ptr<std::string> bytes_;
};

// The one-byte arrays and byte arrays handed to and taken from the serial control.
using TBytes = std::vector<std::uint8_t>;
