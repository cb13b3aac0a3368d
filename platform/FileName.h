// TFileName: a file's name as the user and the file system spell it. It is not text of the
// program: it never passes through the GBK code page, so every name the file system can hold
// ("Straße.txt", an emoji, a Chinese name) reaches open() exactly as the dialog gave it.
//
// Contract:
// - TFileName("...") and TFileName(std::string) take UTF-8, the file system's encoding on Linux.
// - Native() is the byte string handed to the file system, unchanged.
// - ToUtf8() is the name as the user sees it, for messages; bytes that are not UTF-8 show as
//   U+FFFD there, while Native() keeps them.
#pragma once

#include <string>
#include <utility>

class TFileName {
 public:
  TFileName() = default;
  TFileName(const char* utf8) : native_(utf8) {}  // NOLINT: names convert implicitly by design
  TFileName(std::string utf8) : native_(std::move(utf8)) {}  // NOLINT

  static TFileName FromNative(std::string bytes) { return TFileName(std::move(bytes)); }

  const std::string& Native() const { return native_; }
  std::string ToUtf8() const;
  // The full path: a relative name is taken from the current folder.
  TFileName Absolute() const;
  bool IsEmpty() const { return native_.empty(); }
  friend bool operator==(const TFileName& a, const TFileName& b) = default;

 private:
  std::string native_;
};
