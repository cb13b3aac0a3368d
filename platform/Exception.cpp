// Message formatting for the layer's errors.
#include "platform/Exception.h"

AnsiString Format(const AnsiString& pattern, const AnsiString& argument) {
  const std::string& bytes = pattern.Bytes();
  std::string result;
  std::size_t start = 0;
  for (std::size_t at = bytes.find("%s"); at != std::string::npos; at = bytes.find("%s", start)) {
    result.append(bytes, start, at - start);
    result += argument.Bytes();
    start = at + 2;
  }
  result.append(bytes, start, std::string::npos);
  return AnsiString::FromBytes(result);
}
