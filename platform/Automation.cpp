// The one set of automation hooks of the process.
#include "platform/Automation.h"

ModalAutomation& Automation() {
  static ModalAutomation hooks;
  return hooks;
}
