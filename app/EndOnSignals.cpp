// The self-pipe: a signal handler may call write() and nothing of Qt, so the signal is turned
// into a readable pipe that a socket notifier watches on the event loop.
#include "app/EndOnSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>

#include "platform/Forms.h"

namespace {

int signalPipe[2] = {-1, -1};

void SignalArrived(int signalNumber) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

// One step of ending: close the main form and dismiss every modal box or dialog, so that each
// nested loop returns. Repeated until the program ends, since the handler that showed a box
// goes on after it and may show another, and the main form may not exist yet.
void EndStep() {
  if (TForm* main = Application->MainForm()) main->Close();
  for (int nested = 0; nested < 16; ++nested) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
}

void StartEnding() {
  static QTimer* ending = nullptr;
  if (ending != nullptr) return;
  ending = new QTimer(QCoreApplication::instance());
  ending->setInterval(20);
  QObject::connect(ending, &QTimer::timeout, EndStep);
  ending->start();
  EndStep();
}

}  // namespace

void EndOnSignals() {
  if (signalPipe[0] >= 0) return;                              // once per process
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the default actions stay
  auto* notifier =
      new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    unsigned char drained[64];
    while (read(signalPipe[0], drained, sizeof drained) > 0) {
    }
    StartEnding();
  });
  struct sigaction action = {};
  action.sa_handler = SignalArrived;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}
