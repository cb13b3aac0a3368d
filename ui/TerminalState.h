// TerminalState: the values the main window's handlers share for the life of the process.
// There is one instance, Terminal; its fields are read and written directly by the handlers.
#pragma once

#include <cstdint>

#include "platform/AnsiString.h"

// How received bytes are shown. DisplayMode holds one of these as its number.
enum DisplayModes : std::uint8_t { DisplayText = 0, DisplayHexadecimal = 1, DisplayDecimal = 2 };

struct TerminalState {
  bool PortEnabled = true;      // the user wants the port open
  std::uint8_t PortNumber = 1;  // 1 = COM1 ... 16 = COM16; 0 when no port is selected
  AnsiString BaudText = "9600";
  AnsiString ParityText = "NONE";  // only its first character is used
  AnsiString DataBitsText = "8";
  AnsiString StopBitsText = "1";
  bool DisplayRunning = true;              // false while the receive display is paused
  std::uint8_t DisplayMode = DisplayText;  // one of DisplayModes
  std::uint32_t RxCount = 0;               // notifications, 0..9999999
  std::int64_t TxCount = 0;                // bytes handed to the control; wide enough never to wrap
  bool FileSending = false;
  std::int32_t FileSendPos = 1;  // 1-based byte position of the next byte file sending takes
  bool SaveFileChosen = false;
  bool StayOnTop = false;
};

extern TerminalState Terminal;
