// Trellan: a serial-port terminal. The program reads no command line and no settings.
#include "app/Startup.h"

int main() {
  return RunTrellan();
}
