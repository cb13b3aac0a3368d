// The errors of the platform layer. Every failure the program reports is an Exception (or one of
// its kinds) with a message in GBK; the dispatch point in Forms shows it with
// Application->ShowException. Nothing is caught silently anywhere else.
#pragma once

#include <exception>
#include <string>

#include "platform/AnsiString.h"

class Exception : public std::exception {
 public:
  explicit Exception(const AnsiString& message) : Message(message), what_(message.ToUtf8()) {}
  const char* what() const noexcept override { return what_.c_str(); }
  AnsiString Message;

 private:
  std::string what_;
};

// "'%s' is not a valid integer value"
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// "Cannot create file %s" and "Cannot open file %s"
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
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
