// Message formatting for the layer's errors.
#include "platform/Exception.h"

namespace {

// The search moves on through pattern only, so a "%s" inside the argument stays as it is. In
// "Cannot open file %s" the match is at 17 and copying resumes at 19.
std::string ReplaceEach(const std::string& pattern, const std::string& argument) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t at = pattern.find("%s"); at != std::string::npos;
       at = pattern.find("%s", start)) {
    result.append(pattern, start, at - start);
    result += argument;
    start = at + 2;
  }
  result.append(pattern, start, std::string::npos);
  return result;
}

}  // namespace

Exception::Exception(const char* pattern, const TFileName& fileName, const char* reason)
    : what_(ReplaceEach(pattern, fileName.ToUtf8())) {
  if (reason) what_ += std::string("\n") + reason;
  // Assigned here because Message is declared before what_ and so is initialised first.
  Message = AnsiString(what_);  // the name's characters that GBK cannot hold become '?'
}

AnsiString Format(const AnsiString& pattern, const AnsiString& argument) {
  return AnsiString::FromBytes(ReplaceEach(pattern.Bytes(), argument.Bytes()));
}
