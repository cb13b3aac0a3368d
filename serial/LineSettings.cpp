// Parsing and translating the line-settings text.
#include "serial/LineSettings.h"

#include <vector>

#include "platform/Exception.h"

namespace {

// Does not return, so callers need no fallback value after it. Takes the whole settings text, not
// just the bad field, so that the error quotes what was given.
[[noreturn]] void Refuse(const std::string& text, const std::string& reason) {
  throw ESerialError(AnsiString("Settings \"" + text + "\" refused: " + reason));
}

// Keeps empty fields: n commas give n + 1 fields, so "" gives one empty field and "9600,N,8,"
// gives four, the last of them empty and refused later as stop bits.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

int ParseBaudRate(const std::string& text, const std::string& field) {
  const std::string reason =
      "the baud rate must be a whole number from 1 to " + std::to_string(kHighestBaudRate);
  // Nine characters at most keep the sum below far from overflow; leading zeros count, so
  // "0000009600" is refused.
  if (field.empty() || field.size() > 9) Refuse(text, reason);
  long long value = 0;
  for (char c : field) {
    // Digits only, so a sign, space or decimal point is refused. "96" builds up as 9, then 9 * 10
    // + 6 = 96.
    if (c < '0' || c > '9') Refuse(text, reason);
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kHighestBaudRate) Refuse(text, reason);
  return static_cast<int>(value);
}

}  // namespace

LineSettings ParseLineSettings(const std::string& text) {
  const std::vector<std::string> fields = SplitAtCommas(text);
  // Must come before the fields are indexed: 0 to 3 are read below without further checks.
  if (fields.size() != 4) {
    Refuse(text, "expected four fields: baud,parity,data bits,stop bits");
  }
  LineSettings settings;
  settings.baudRate = ParseBaudRate(text, fields[0]);

  const std::string& parity = fields[1];
  const std::string parities = "NOEMS";
  // Raises a single lower-case letter by ASCII arithmetic, independent of locale: 'e' - 'a' + 'A'
  // is 'E'.
  const char parityLetter = parity.size() == 1 && parity[0] >= 'a' && parity[0] <= 'z'
                                ? static_cast<char>(parity[0] - 'a' + 'A')
                                : (parity.empty() ? '\0' : parity[0]);
  // The length test matters: "NO" yields 'N' above and would otherwise pass as no parity.
  if (parity.size() != 1 || parities.find(parityLetter) == std::string::npos) {
    Refuse(text, "the parity must be N, O, E, M or S");
  }
  settings.parity = parityLetter;

  const std::string& data = fields[2];
  if (data.size() != 1 || data[0] < '5' || data[0] > '8') {
    Refuse(text, "the data bits must be 5, 6, 7 or 8");
  }
  settings.dataBits = data[0] - '0';

  const std::string& stop = fields[3];
  // Compared as exact text, so "1.0" and "2 " are refused.
  if (stop == "1") {
    settings.stopBits = StopBits::One;
  } else if (stop == "1.5") {
    settings.stopBits = StopBits::OneAndHalf;
  } else if (stop == "2") {
    settings.stopBits = StopBits::Two;
  } else {
    Refuse(text, "the stop bits must be 1, 1.5 or 2");
  }
  return settings;
}

QtLineSettings ToQtLineSettings(const LineSettings& settings) {
  QtLineSettings qt{settings.baudRate, QSerialPort::NoParity, QSerialPort::Data8,
                    QSerialPort::OneStop};
  switch (settings.parity) {
    case 'O':
      qt.parity = QSerialPort::OddParity;
      break;
    case 'E':
      qt.parity = QSerialPort::EvenParity;
      break;
    case 'M':
      qt.parity = QSerialPort::MarkParity;
      break;
    case 'S':
      qt.parity = QSerialPort::SpaceParity;
      break;
    // 'N' lands here, as does any letter not listed above.
    default:
      qt.parity = QSerialPort::NoParity;
      break;
  }
  // Qt's enumerators Data5 to Data8 equal their bit counts, so the number converts directly; the
  // range is not checked here, but ParseLineSettings yields only 5 to 8.
  qt.dataBits = static_cast<QSerialPort::DataBits>(settings.dataBits);
  // Mapped by name because Qt's values do not follow this enum's order: OneAndHalfStop is 3 and
  // TwoStop is 2.
  switch (settings.stopBits) {
    case StopBits::One:
      qt.stopBits = QSerialPort::OneStop;
      break;
    case StopBits::OneAndHalf:
      qt.stopBits = QSerialPort::OneAndHalfStop;
      break;
    case StopBits::Two:
      qt.stopBits = QSerialPort::TwoStop;
      break;
  }
  return qt;
}
