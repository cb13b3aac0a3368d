// The serial device, its receive store and its transmit queue.
#include "serial/SerialLink.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/Exception.h"
#include "serial/PortHolders.h"
#include "serial/PortNames.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  throw ESerialError(AnsiString(message));
}

std::string GroupOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "";
  const group* entry = getgrgid(status.st_gid);
  return entry != nullptr ? entry->gr_name : std::to_string(status.st_gid);
}

std::string Mebibytes(std::size_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

}  // namespace

SerialLink::SerialLink() {
  sinceDeviceRead_.start();
  port_.setReadBufferSize(kStagingSize);
  pumpTimer_.setSingleShot(true);
  pumpTimer_.setInterval(5);
  watchTimer_.setInterval(kWatchMilliseconds);
  QObject::connect(&pumpTimer_, &QTimer::timeout, [this] { PumpTransmitQueue(); });
  QObject::connect(&watchTimer_, &QTimer::timeout, [this] { WatchForReturn(); });
  notifierRest_.setSingleShot(true);
  notifierRest_.setInterval(kNotifierRestMilliseconds);
  QObject::connect(&notifierRest_, &QTimer::timeout, [this] { UpdateReadNotifier(); });
  // Qt's reading is switched off at every opening; should it ever run, what it read is taken.
  QObject::connect(&port_, &QSerialPort::readyRead, [this] { TransferFromQt(); });
  QObject::connect(&port_, &QSerialPort::errorOccurred,
                   [this](QSerialPort::SerialPortError error) { OnPortError(error); });
}

SerialLink::~SerialLink() {
  OnDataArrived = nullptr;
  OnBecameReadable = nullptr;
  OnTrouble = nullptr;
  watchTimer_.stop();
  CloseDevice();
}

std::string SerialLink::PortLabel() const {
  std::string label = "COM" + std::to_string(portNumber_);
  if (!devicePath_.empty()) label += " (" + devicePath_ + ")";
  return label;
}

void SerialLink::RefuseOpening(const std::string& cause) const {
  Fail("Cannot open " + PortLabel() + ": " + cause);
}

void SerialLink::Open(int portNumber) {
  if (state_ == State::Open) return;
  if (state_ == State::Closing && ResumeClosingDevice(portNumber)) return;
  watchTimer_.stop();
  CloseDevice();
  state_ = State::Closed;
  OpenDevice(portNumber);
  state_ = State::Open;
  UpdateReadNotifier();
  if (!received_.Empty() && OnBecameReadable) OnBecameReadable();
}

// The device of a Closing link is kept when the same port, leading to the same device, is
// opened again before it closed; false when it must be opened anew.
bool SerialLink::ResumeClosingDevice(int portNumber) {
  if (portNumber != portNumber_ || DevicePathForPort(portNumber) != devicePath_ || DeviceHungUp()) {
    return false;
  }
  const QtLineSettings asked = ToQtLineSettings(line_);
  if (!port_.setBaudRate(asked.baudRate)) {
    port_.clearError();
    return false;  // opened anew, the refusal is explained as at any opening
  }
  port_.setDataBits(asked.dataBits);
  port_.setParity(asked.parity);
  port_.setStopBits(asked.stopBits);
  port_.clearError();
  state_ = State::Open;
  UpdateReadNotifier();
  TransferFromPort();
  if (!received_.Empty() && OnBecameReadable) OnBecameReadable();
  PumpTransmitQueue();
  return true;
}

void SerialLink::OpenDevice(int portNumber) {
  portNumber_ = portNumber;
  devicePath_.clear();
  if (portNumber < 1 || portNumber > 255) RefuseOpening("port numbers run from 1 to 255");
  devicePath_ = DevicePathForPort(portNumber);
  namedByTable_ = PortTableNames(portNumber);
  if (devicePath_.empty()) {
    RefuseOpening("no device is assigned to this port; link one as " + PortTableFolder() + "/com" +
                  std::to_string(portNumber));
  }
  struct stat status;
  if (stat(devicePath_.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    RefuseOpening("the device does not exist");
  }
  if (const auto holder = FindOtherHolder(devicePath_)) {
    RefuseOpening("the device is in use by another program (" + holder->command + ", process " +
                  std::to_string(holder->pid) + ")");
  }

  const QtLineSettings asked = ToQtLineSettings(line_);
  port_.setPortName(QString::fromLocal8Bit(devicePath_.c_str()));
  port_.setBaudRate(asked.baudRate);
  // 8 data bits and no parity first: a device that cannot hold the others must still open.
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(asked.stopBits);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) ExplainFailedOpening();
  port_.setDataBits(asked.dataBits);
  port_.setParity(asked.parity);
  port_.clearError();
  TakeOverReading();
}

// Qt SerialPort would wake the program for every byte that reaches the device; the link reads
// the device itself, through a notifier of its own that it can switch off while polled.
void SerialLink::TakeOverReading() {
  for (QSocketNotifier* notifier : port_.findChildren<QSocketNotifier*>()) {
    if (notifier->type() == QSocketNotifier::Read) notifier->setEnabled(false);
  }
  readingHeld_ = false;
  readNotifier_ = std::make_unique<QSocketNotifier>(port_.handle(), QSocketNotifier::Read);
  QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { ReadNotified(); });
  UpdateReadNotifier();
}

// The first byte after a quiet spell is read at once; what follows it is read a frame later
// (and then a frame at a time while the device keeps sending), so a device streaming into a
// paused display wakes the program once a frame rather than once a byte.
void SerialLink::ReadNotified() {
  TransferFromPort();
  if (!readNotifier_ || !readNotifier_->isEnabled()) return;
  readNotifier_->setEnabled(false);
  notifierRest_.start();
}

// The notifier is on while the device is open, not polled by an open link, and the store has
// room: a Closing link still takes in what arrives, for a reopening.
void SerialLink::UpdateReadNotifier() {
  if (!readNotifier_) return;
  const bool wanted = port_.isOpen() && state_ != State::Away && !readingHeld_ &&
                      !notifierRest_.isActive() && !(polled_ && state_ == State::Open);
  if (readNotifier_->isEnabled() != wanted) readNotifier_->setEnabled(wanted);
}

void SerialLink::SetPolled(bool polled) {
  polled_ = polled;
  UpdateReadNotifier();
}

// A poll comes with every tick of the receive timer; the device needs reading only when nothing
// waits, and otherwise a few times a frame, well within what the kernel holds.
void SerialLink::Poll() {
  if (!polled_ || !IsOpen()) return;
  if (received_.Empty() || sinceDeviceRead_.hasExpired(kPollMilliseconds)) TransferFromPort();
}

void SerialLink::ExplainFailedOpening() {
  const QSerialPort::SerialPortError error = port_.error();
  const std::string detail = port_.errorString().toStdString();
  port_.clearError();
  switch (error) {
    case QSerialPort::DeviceNotFoundError:
      RefuseOpening("the device does not exist");
    case QSerialPort::PermissionError:
      // Qt reports a lock file held by another program, and a device opened exclusively, as a
      // permission error; only a device we may not open is one.
      if (faccessat(AT_FDCWD, devicePath_.c_str(), R_OK | W_OK, AT_EACCESS) != 0 &&
          (errno == EACCES || errno == EPERM)) {
        const std::string group = GroupOf(devicePath_);
        RefuseOpening("permission denied: the device belongs to group " + group +
                      "; join it (sudo adduser $USER " + group + ") and log in again");
      }
      RefuseOpening("the device is in use by another program");
    case QSerialPort::UnsupportedOperationError:
      RefuseOpening("the device cannot take " + std::to_string(line_.baudRate) + " baud (" +
                    detail + ")");
    default:
      RefuseOpening(detail);
  }
}

void SerialLink::Close() {
  switch (state_) {
    case State::Closed:
    case State::Closing:
      return;
    case State::Away:
      watchTimer_.stop();
      transmit_.Clear();  // nowhere to hand it
      CloseDevice();
      state_ = State::Closed;
      return;
    case State::Open:
      state_ = State::Closing;
      UpdateReadNotifier();
      if (settlePosted_) return;
      settlePosted_ = true;
      QMetaObject::invokeMethod(
          &port_, [this] { SettleClose(); }, Qt::QueuedConnection);
      return;
  }
}

// The event loop turned: a link still closed closes its device for real.
void SerialLink::SettleClose() {
  settlePosted_ = false;
  if (state_ != State::Closing) return;
  CloseDevice();
  state_ = State::Closed;
}

void SerialLink::CloseDevice() {
  if (!port_.isOpen()) return;
  if (!DeviceHungUp()) FlushTransmitQueue();
  SalvageReceivedBytes();
  pumpTimer_.stop();
  if (state_ != State::Away) transmit_.Clear();
  readNotifier_.reset();  // before its descriptor closes
  notifierRest_.stop();
  port_.close();
  port_.clearError();
}

bool SerialLink::DeviceHungUp() const {
  if (!port_.isOpen()) return true;
  pollfd status{port_.handle(), POLLIN | POLLOUT, 0};
  return ::poll(&status, 1, 0) >= 0 && (status.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void SerialLink::ApplyLineSettings(const LineSettings& settings) {
  if (IsOpen()) {
    const QtLineSettings asked = ToQtLineSettings(settings);
    if (!port_.setBaudRate(asked.baudRate)) {
      const std::string detail = port_.errorString().toStdString();
      port_.setBaudRate(ToQtLineSettings(line_).baudRate);
      port_.clearError();
      Fail(PortLabel() + " cannot take " + std::to_string(settings.baudRate) + " baud (" + detail +
           ")");
    }
    port_.setDataBits(asked.dataBits);
    port_.setParity(asked.parity);
    port_.setStopBits(asked.stopBits);
    port_.clearError();
  }
  line_ = settings;
}

void SerialLink::DiscardReceived() {
  received_.Clear();
  fullReported_ = false;
  if (port_.isOpen()) {
    port_.readAll();
    port_.clear(QSerialPort::Input);
  }
  if (readingHeld_) {
    readingHeld_ = false;
    UpdateReadNotifier();
  }
}

void SerialLink::LookAtDevice() {
  if (IsOpen() && received_.Empty()) TransferFromPort();
}

bool SerialLink::WaitForInput(int milliseconds) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (IsOpen() && received_.Empty()) {
    const int left = milliseconds - static_cast<int>(elapsed.elapsed());
    pollfd status{port_.handle(), POLLIN, 0};
    ::poll(&status, 1, std::max(left, 0));
    TransferFromPort();
    if (left <= 0) break;
  }
  return ReceivedCount() > 0;
}

TBytes SerialLink::Take(std::size_t count) {
  if (!Readable()) return {};
  LookAtDevice();
  TBytes bytes(std::min(count, received_.Size()));
  received_.Take(bytes.data(), bytes.size());
  if (received_.Size() < kReceiveLimit / 2) fullReported_ = false;
  // Bytes held back while the store was full come in now there is room.
  if (readingHeld_ && received_.Size() < kReceiveLimit) {
    readingHeld_ = false;
    UpdateReadNotifier();
    if (IsOpen()) TransferFromPort();
  }
  return bytes;
}

// Reads what the device holds now, without waiting; a device found hung up has vanished.
void SerialLink::TransferFromPort() {
  if (!port_.isOpen() || state_ == State::Away) return;
  sinceDeviceRead_.start();
  std::uint8_t staged[16384];
  for (;;) {
    if (received_.Size() >= kReceiveLimit) {
      // Reading stops here: the device is held back (or, without flow control, drops bytes)
      // until the display takes some; said once, so no byte goes silently.
      readingHeld_ = true;
      UpdateReadNotifier();
      if (!fullReported_) {
        fullReported_ = true;
        PostTrouble(PortLabel() + ": the receive buffer is full (" + Mebibytes(kReceiveLimit) +
                    " wait to be shown); reading pauses until the display catches up, and a "
                    "device that cannot wait loses what it sends meanwhile");
      }
      return;
    }
    pollfd status{port_.handle(), POLLIN, 0};
    if (::poll(&status, 1, 0) <= 0) return;  // nothing now
    ssize_t count = 0;
    if (status.revents & POLLIN) {
      const std::size_t room = std::min(kReceiveLimit - received_.Size(), sizeof staged);
      count = ::read(port_.handle(), staged, room);
      if (count > 0) {
        StoreReceived(staged, static_cast<std::size_t>(count));
        continue;  // more may wait, or the hang-up behind them
      }
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    }
    // A tty whose line is gone reads EIO or nothing and polls as hung up.
    if ((status.revents & (POLLHUP | POLLERR | POLLNVAL)) || count < 0) DeviceVanished();
    return;
  }
}

void SerialLink::TransferFromQt() {
  const QByteArray staged = port_.readAll();
  StoreReceived(reinterpret_cast<const std::uint8_t*>(staged.constData()),
                static_cast<std::size_t>(staged.size()));
  if (port_.isOpen()) TakeOverReading();
}

void SerialLink::StoreReceived(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  const bool wasEmpty = received_.Empty();
  received_.Append(data, count);
  if (state_ != State::Open) return;
  if (wasEmpty && OnBecameReadable) OnBecameReadable();
  PostArrival();
}

void SerialLink::PostArrival() {
  if (arrivalPosted_ || arrivalThreshold_ == 0 || received_.Size() < arrivalThreshold_) return;
  arrivalPosted_ = true;
  QMetaObject::invokeMethod(
      &port_,
      [this] {
        arrivalPosted_ = false;
        if (OnDataArrived) OnDataArrived();
      },
      Qt::QueuedConnection);
}

void SerialLink::PostTrouble(const std::string& message) {
  QMetaObject::invokeMethod(
      &port_,
      [this, message] {
        if (OnTrouble) OnTrouble(message);
      },
      Qt::QueuedConnection);
}

void SerialLink::SalvageReceivedBytes() {
  const QByteArray staged = port_.readAll();
  received_.Append(reinterpret_cast<const std::uint8_t*>(staged.constData()),
                   static_cast<std::size_t>(staged.size()));
  if (DeviceHungUp()) return;
  // What the operating system already holds was received too; a bound keeps a device that
  // never stops sending from holding the close.
  std::uint8_t chunk[4096];
  for (std::size_t total = 0; total < 64 * 1024;) {
    const ssize_t count = ::read(port_.handle(), chunk, sizeof chunk);
    if (count <= 0) break;
    received_.Append(chunk, static_cast<std::size_t>(count));
    total += static_cast<std::size_t>(count);
  }
}

void SerialLink::Send(const TBytes& bytes) {
  // A send that was under way when the device went (found gone at one of its bytes) finishes
  // into the queue, which goes out when the device is back: the rest of its text is not lost
  // and no second error follows the disconnection's.
  if (!IsOpen() && state_ != State::Away) {
    const std::string port = portNumber_ == 0 && devicePath_.empty() ? "the port" : PortLabel();
    Fail("Cannot send: " + port + " is not open");
  }
  if (QueuedCount() + bytes.size() > kTransmitLimit) {
    Fail("Cannot send to " + PortLabel() + ": transmit buffer full");
  }
  transmit_.Append(bytes.data(), bytes.size());
  PumpTransmitQueue();
}

void SerialLink::DiscardQueued() {
  transmit_.Clear();
  pumpTimer_.stop();
  if (IsOpen()) port_.clear(QSerialPort::Output);
}

std::size_t SerialLink::KernelPending() const {
  int pending = 0;
  if (::ioctl(port_.handle(), TIOCOUTQ, &pending) != 0 || pending < 0) return 0;
  return static_cast<std::size_t>(pending);
}

std::size_t SerialLink::KernelRoom() const {
  // About a tenth of a second of line time at ten bits a character.
  const std::size_t allowance =
      std::max<std::size_t>(64, static_cast<std::size_t>(line_.baudRate) / 100);
  const std::size_t pending = KernelPending();
  return pending < allowance ? allowance - pending : 0;
}

void SerialLink::PumpTransmitQueue() {
  if (IsOpen()) WriteQueued();
}

// The bytes are written here rather than through Qt SerialPort, so a byte the device did not
// take when it vanished is known, and stays queued for its return.
void SerialLink::WriteQueued() {
  while (!transmit_.Empty()) {
    const std::size_t room = KernelRoom();
    if (room == 0) break;
    const std::span<const std::uint8_t> run = transmit_.FrontRun();
    const ssize_t written = ::write(port_.handle(), run.data(), std::min(room, run.size()));
    if (written > 0) {
      transmit_.Drop(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (DeviceHungUp() || (written < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV))) {
      DeviceVanished();
    }
    return;
  }
  if (!transmit_.Empty() && !pumpTimer_.isActive()) pumpTimer_.start();
}

void SerialLink::FlushTransmitQueue() {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < kCloseFlushMilliseconds && port_.isOpen() && !DeviceHungUp()) {
    WriteQueued();
    if (transmit_.Empty() && KernelPending() == 0) break;
    ::usleep(2000);
  }
}

void SerialLink::OnPortError(QSerialPort::SerialPortError error) {
  if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError &&
      error != QSerialPort::WriteError) {
    return;  // NoError on opening, NotOpenError on closing a closed port, refused settings
  }
  if (!port_.isOpen()) return;
  if (!DeviceHungUp()) {
    port_.clearError();
    return;
  }
  DeviceVanished();
}

// The device hung up. An open link becomes Away at once; the device is closed on the next turn
// of the event loop, because Qt SerialPort repeats the error on every turn until the port is
// closed, and closing inside its own notification would delete the notifier that is running.
// A Closing link closes anyway, and a reopening finds the hang-up and opens anew.
void SerialLink::DeviceVanished() {
  if (state_ != State::Open) return;
  state_ = State::Away;
  UpdateReadNotifier();
  pumpTimer_.stop();
  QMetaObject::invokeMethod(
      &port_, [this] { FinishVanishing(); }, Qt::QueuedConnection);
}

void SerialLink::FinishVanishing() {
  if (state_ != State::Away || !port_.isOpen()) return;
  CloseDevice();
  watchTimer_.start();
  if (OnTrouble) {
    OnTrouble(PortLabel() +
              " was disconnected. Nothing received is lost; it is reopened as soon as it is "
              "back, until the port is closed.");
  }
}

// A cheap look at the port table; the device is opened only once its path is there again.
void SerialLink::WatchForReturn() {
  if (state_ != State::Away) {
    watchTimer_.stop();
    return;
  }
  // A table entry that went with its device (socat removes its link when it ends) is waited
  // for: the default device behind the same number is another device, not the one that left.
  if (namedByTable_ && !PortTableNames(portNumber_)) return;
  const std::string path = DevicePathForPort(portNumber_);
  struct stat status;
  if (path.empty() || stat(path.c_str(), &status) != 0) return;
  try {
    OpenDevice(portNumber_);
  } catch (const ESerialError&) {
    return;  // not ready yet (permissions being set, the old node going): the next look tries
  }
  watchTimer_.stop();
  state_ = State::Open;
  UpdateReadNotifier();
  TransferFromPort();
  PumpTransmitQueue();
}
