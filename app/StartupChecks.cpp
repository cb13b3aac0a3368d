// The display and font checks of the start-up.
#include "app/StartupChecks.h"

#include <QFontDatabase>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace {

// Checks the environment for a display and Qt's fonts for Chinese. IsSet treats an empty variable
// as unset, so "DISPLAY=" alone does not count.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool HasDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

void WarnIfNoChineseFont() {
  static bool warned = false;
  if (warned) return;
  // Set before the look-up, so the fonts are queried once whatever the outcome.
  warned = true;
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
    std::fputs(kNoChineseFontMessage, stderr);
  }
}
