// The errors of the platform layer. Every failure the program reports is an Exception (or one of
// its kinds) with a message in GBK; the dispatch point in Forms shows it with
// Application->ShowException. Nothing is caught silently anywhere else.
#pragma once

#include <exception>
#include <string>

#include "platform/AnsiString.h"
#include "platform/FileName.h"

class Exception : public std::exception {
 public:
  explicit Exception(const AnsiString& message) : Message(message), what_(message.ToUtf8()) {}
  // The message as the user sees it, in UTF-8: what the error box shows. It is Message's text,
  // except that a file name in it keeps every character, where Message has '?' for those GBK
  // cannot hold.
  const char* what() const noexcept override { return what_.c_str(); }
  AnsiString Message;

 protected:
  // A message whose pattern's %s is a file name, and an optional second line (plain ASCII).
  Exception(const char* pattern, const TFileName& fileName, const char* reason);

 private:
  std::string what_;
};

// "'%s' is not a valid integer value"
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// "Cannot create file %s" and "Cannot open file %s", with the file's name as the user sees it.
class EFCreateError : public Exception {
 public:
  // reason, when given, is a second line saying why.
  explicit EFCreateError(const TFileName& fileName, const char* reason = nullptr)
      : Exception("Cannot create file %s", fileName, reason) {}
};
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const TFileName& fileName, const char* reason = nullptr)
      : Exception("Cannot open file %s", fileName, reason) {}
};

// "Stream write error"
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

// "Text exceeds memo capacity"
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// Refusals of the serial communications control; the message names the device and the cause.
class ESerialError : public Exception {
 public:
  using Exception::Exception;
};

// Replaces each %s in pattern, in turn, by the arguments.
AnsiString Format(const AnsiString& pattern, const AnsiString& argument);
