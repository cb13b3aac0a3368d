// The system calls over Qt: a blocking sleep, the stay-on-top flag, the desktop's URL handler.
#include "platform/WinApi.h"

#include <strings.h>

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Automation.h"
#include "platform/internal/FormWindow.h"
#include "platform/internal/Gbk.h"

namespace {

// The shell's results: above 32 is success; these two are the failures we report.
constexpr long kOpened = 42;
constexpr long kFileNotFound = 2;
constexpr long kNoAssociation = 31;

}  // namespace

void Sleep(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, unsigned flags) {
  if (window == nullptr) return false;
  auto* widget = static_cast<QWidget*>(window)->window();
  if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    const bool on = insertAfter == HWND_TOPMOST;
    if (auto* form = dynamic_cast<FormWindow*>(widget)) {
      form->SetStaysOnTop(on);
    } else {
      widget->winId();
      widget->overrideWindowFlags(widget->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
      widget->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on);
    }
  }
  if (!(flags & SWP_NOMOVE)) widget->move(x, y);
  if (!(flags & SWP_NOSIZE)) widget->resize(cx, cy);
  return true;
}

long ShellExecuteA(HWND /*parent*/, const char* verb, const char* file, const char* /*parameters*/,
                   const char* /*directory*/, int /*showCommand*/) {
  if (file == nullptr || *file == '\0') return kFileNotFound;
  if (verb != nullptr && strcasecmp(verb, "OPEN") != 0) return kNoAssociation;
  const AnsiString address = AnsiString::FromBytes(file, std::strlen(file));
  if (Automation().OnOpenAddress) {
    // The call reports failure by its result, as the system call does; it never raises.
    try {
      return Automation().OnOpenAddress(address);
    } catch (...) {
      return kNoAssociation;
    }
  }
  const QUrl url = QUrl::fromUserInput(GbkToPlainUnicode(address.Bytes()));
  return url.isValid() && QDesktopServices::openUrl(url) ? kOpened : kNoAssociation;
}
