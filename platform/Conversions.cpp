// Numbers to and from decimal text.
#include "platform/Conversions.h"

#include <charconv>
#include <limits>
#include <string>

#include "platform/Exception.h"

AnsiString IntToStr(std::int64_t value) {
  return AnsiString(std::to_string(value));
}

int StrToInt(const AnsiString& text) {
  const std::string& bytes = text.Bytes();
  const char* first = bytes.data();
  const char* last = first + bytes.size();
  // std::from_chars accepts a leading '-' but no '+', so the plus is stepped over first.
  if (first != last && *first == '+') ++first;
  long long value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // Parsing into 64 bits lets 2147483648 through to the range check. The end test refuses "12a",
  // where parsing stops at the 'a'.
  if (first == last || error != std::errc() || end != last ||
      value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw EConvertError(Format("'%s' is not a valid integer value", text));
  }
  return static_cast<int>(value);
}
