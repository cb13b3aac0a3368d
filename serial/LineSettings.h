// Line settings: the text "baud,parity,data,stop" parsed into what the serial device is asked
// for, and the same in Qt SerialPort's terms.
#pragma once

#include <QSerialPort>
#include <string>

enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
  int baudRate = 9600;
  char parity = 'N';  // N, O, E, M or S
  int dataBits = 8;
  StopBits stopBits = StopBits::One;

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The highest rate Linux names in termios.
constexpr int kHighestBaudRate = 4000000;

// Parses "baud,parity,data,stop" (e.g. "9600,N,8,1"): baud a whole rate 1..kHighestBaudRate,
// parity one of N O E M S (lower case accepted), data bits 5..8, stop bits 1, 1.5 or 2; nothing
// else, no spaces. A text outside that raises ESerialError saying which field is wrong.
LineSettings ParseLineSettings(const std::string& text);

struct QtLineSettings {
  qint32 baudRate;
  QSerialPort::Parity parity;
  QSerialPort::DataBits dataBits;
  QSerialPort::StopBits stopBits;

  friend bool operator==(const QtLineSettings&, const QtLineSettings&) = default;
};

QtLineSettings ToQtLineSettings(const LineSettings& settings);
