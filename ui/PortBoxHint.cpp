// The port box's hint, from the port reports of the serial layer.
#include "ui/PortBoxHint.h"

#include "serial/PortNames.h"
#include "serial/PortReport.h"

namespace {
constexpr int kBoxPorts = 16;
}

AnsiString PortBoxHint() {
  std::string hint;
  for (int number = 1; number <= kBoxPorts; ++number) {
    const PortReport report = ReportPort(number);
    hint += "COM" + std::to_string(number) + ": " + report.device +
            (report.present ? " 存在" : " 不存在") + "\n";
  }
  hint += "端口表: " + PortTableFolder();
  return AnsiString(hint);
}
