// The line settings of the serial control: the texts it takes, the ones it refuses, and what
// reaches the tty.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/SerialFixture.h"
#include "platform/Exception.h"
#include "serial/LineSettings.h"

namespace {

using testing::HasSubstr;

// Parsing and the translation to Qt's values are compared separately, so a failure shows which
// step went wrong. Between them the rows use all five parities, 5 to 8 data bits and the three
// stop bit values.
TEST(SerialSettings, AcceptedTextsAreParsedAndAskedOfThePort) {
  struct Case {
    const char* text;
    LineSettings parsed;
    QtLineSettings asked;
  };
  // The last row holds two edges: a lower-case parity letter is stored as 'E', and 4000000 is the
  // highest rate taken, since 4000001 is refused in the next test.
  const Case cases[] = {
      {"9600,N,8,1",
       {9600, 'N', 8, StopBits::One},
       {9600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop}},
      {"14400,O,7,2",
       {14400, 'O', 7, StopBits::Two},
       {14400, QSerialPort::OddParity, QSerialPort::Data7, QSerialPort::TwoStop}},
      {"56000,E,6,1.5",
       {56000, 'E', 6, StopBits::OneAndHalf},
       {56000, QSerialPort::EvenParity, QSerialPort::Data6, QSerialPort::OneAndHalfStop}},
      {"110,M,5,1",
       {110, 'M', 5, StopBits::One},
       {110, QSerialPort::MarkParity, QSerialPort::Data5, QSerialPort::OneStop}},
      {"115200,S,8,2",
       {115200, 'S', 8, StopBits::Two},
       {115200, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::TwoStop}},
      {"4000000,e,8,1",
       {4000000, 'E', 8, StopBits::One},
       {4000000, QSerialPort::EvenParity, QSerialPort::Data8, QSerialPort::OneStop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LineSettings parsed = ParseLineSettings(c.text);
    EXPECT_EQ(parsed, c.parsed);
    EXPECT_EQ(ToQtLineSettings(parsed), c.asked);
  }
}

TEST(SerialSettings, RefusedTextsSayWhichFieldAndKeepFormerSettings) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The number of fields decides first: "9600,N,8" is reported as "four fields", while ",N,8,1"
  // has four and so blames the empty baud rate. Fields are matched strictly: a leading space or
  // "1.0" is refused.
  const Case cases[] = {
      {",N,8,1", "baud rate"},         {"9600,,8,1", "parity"},
      {"9600,N,,1", "data bits"},      {"9600,N,8,", "stop bits"},
      {"abc,N,8,1", "baud rate"},      {"9600,X,8,1", "parity"},
      {"9600,N,9,1", "data bits"},     {"9600,N,8,3", "stop bits"},
      {"0,N,8,1", "baud rate"},        {"-9600,N,8,1", "baud rate"},
      {"4000001,N,8,1", "baud rate"},  {"9600,N,8", "four fields"},
      {"9600,N,8,1,1", "four fields"}, {"", "four fields"},
      {" 9600,N,8,1", "baud rate"},    {"9600,NO,8,1", "parity"},
      {"9600,N,8,1.0", "stop bits"},
  };
  SerialOnPty serial;
  // Differs from the valid parts of the refused texts, so a half-applied one would show:
  // "9600,N,9,1" must not leave 9600 behind.
  serial.comm.Settings = "19200,E,7,2";
  // The same control goes through the closed round first, then the open one, keeping its settings
  // throughout.
  for (const bool open : {false, true}) {
    serial.comm.PortOpen = open;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (open ? " (open)" : " (closed)"));
      std::string message;
      // If nothing is thrown, message stays empty and the check for the reason fails. An exception
      // of a type not derived from ESerialError is not caught here and fails the test.
      try {
        serial.comm.Settings = c.text;
      } catch (const ESerialError& error) {
        message = error.what();
      }
      EXPECT_THAT(message, HasSubstr(c.reason));
      // The refused text is quoted whole, so the empty one appears as a bare pair of quotes.
      EXPECT_THAT(message, HasSubstr(std::string("\"") + c.text + "\""));
      EXPECT_EQ(serial.comm.Settings.Get(), AnsiString("19200,E,7,2"));
      if (open) {
        // Checked only in the open round, where the opening has already put 19200 on the tty.
        EXPECT_EQ(serial.pty.SlaveBaudRate(), 19200);
      }
    }
  }
}

TEST(SerialSettings, RateAndStopBitsReachTheTtyAtOpeningAndWhileOpen) {
  struct Case {
    const char* text;
    int baudRate;
    bool twoStopBits;
  };
  // The last row asks for 1.5 stop bits but expects the two-stop-bit flag to be clear, as a tty
  // has just that one flag to choose between one and two.
  const Case cases[] = {
      {"9600,N,8,1", 9600, false},    {"14400,N,8,2", 14400, true}, {"56000,N,8,1", 56000, false},
      {"115200,N,8,2", 115200, true}, {"110,N,8,1", 110, false},    {"57600,N,8,1.5", 57600, false},
  };
  for (const bool whileOpen : {false, true}) {
    SerialOnPty serial;
    // Opened once before the loop, so assigning Settings has to reach the tty by itself; setting
    // PortOpen again further down changes nothing.
    if (whileOpen) serial.comm.PortOpen = true;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (whileOpen ? " while open" : " at opening"));
      // Closes the port left open by the former row, so the new settings are assigned while it is
      // closed and are applied by the opening.
      if (!whileOpen) serial.comm.PortOpen = false;
      serial.comm.Settings = c.text;
      serial.comm.PortOpen = true;
      EXPECT_EQ(serial.pty.SlaveBaudRate(), c.baudRate);
      EXPECT_EQ((serial.pty.SlaveAttributes().c_cflag & CSTOPB) != 0, c.twoStopBits);
    }
  }
}

// A pseudo-terminal keeps 8 data bits and no parity whatever it is asked; that must not make
// the control refuse the settings or the opening.
TEST(SerialSettings, ParityAndDataBitsAPtyCannotHoldAreNotRefused) {
  SerialOnPty serial;
  for (const char* text : {"9600,E,7,1", "9600,O,6,2", "9600,M,5,1", "9600,S,8,1"}) {
    SCOPED_TRACE(text);
    // From the second text on, this closes the port that the former pass opened.
    serial.comm.PortOpen = false;
    serial.comm.Settings = text;
    EXPECT_EQ(ErrorOf([&] { serial.comm.PortOpen = true; }), "");
    EXPECT_TRUE(serial.comm.PortOpen);
    // The same demand made of an open port: even parity and 7 data bits must not raise an error
    // there either.
    EXPECT_EQ(ErrorOf([&] { serial.comm.Settings = "19200,E,7,2"; }), "");
    // The rate is something a pty does keep, so it proves that the settings were applied and not
    // skipped.
    EXPECT_EQ(serial.pty.SlaveBaudRate(), 19200);
    // The control reports what was asked of it, not the 8 data bits and no parity that the pty
    // holds.
    EXPECT_EQ(serial.comm.Settings.Get(), AnsiString("19200,E,7,2"));
  }
}

}  // namespace
