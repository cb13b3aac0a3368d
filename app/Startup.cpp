// The guarded start-up. A failure to build a window, or anything else thrown while starting, is
// shown once and ends the program with a non-zero exit code, so a script that starts it can tell.
#include "app/Startup.h"

#include <QGuiApplication>
#include <string>

#include "app/EndOnSignals.h"
#include "app/StartupChecks.h"
#include "platform/Forms.h"
#include "serial/PortHolders.h"
#include "serial/PortNames.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// The windows go with their controls, the serial control and its port included, which hands the
// bytes still queued for sending to the device first.
void DestroyWindows() {
  delete Form2;
  Form2 = nullptr;
  delete Form1;
  Form1 = nullptr;
}

}  // namespace

void LookAheadAtTheFirstPort() {
  const std::string device = DevicePathForPort(1);
  if (!device.empty()) LookAheadForOtherHolder(device);
}

int RunTrellan() {
  int exitCode = 0;
  try {
    Application->Initialize();
    LookAheadAtTheFirstPort();
    // The id that names the desktop entry, so a Wayland compositor finds its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TRELLAN_APP_ID));
    EndOnSignals();
    WarnIfNoChineseFont();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->Run();
  } catch (const Exception& error) {
    Application->ShowException(error);
    exitCode = 1;
  } catch (...) {
    Application->ShowException(Exception(AnsiString()));
    exitCode = 1;
  }
  DestroyWindows();
  return exitCode;
}
