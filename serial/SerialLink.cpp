// The serial device, its receive buffer and its transmit queue.
#include "serial/SerialLink.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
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

}  // namespace

SerialLink::SerialLink() {
  port_.setReadBufferSize(kStagingSize);
  pumpTimer_.setSingleShot(true);
  pumpTimer_.setInterval(5);
  QObject::connect(&pumpTimer_, &QTimer::timeout, [this] { PumpTransmitQueue(); });
  QObject::connect(&port_, &QSerialPort::readyRead, [this] { TransferFromPort(); });
  QObject::connect(&port_, &QSerialPort::bytesWritten, [this] { PumpTransmitQueue(); });
  QObject::connect(&port_, &QSerialPort::errorOccurred,
                   [this](QSerialPort::SerialPortError error) { OnPortError(error); });
}

SerialLink::~SerialLink() {
  OnDataArrived = nullptr;
  OnBecameReadable = nullptr;
  Close();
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
  if (IsOpen()) return;
  if (vanishing_) CloseVanishedDevice();
  vanishedError_.clear();
  portNumber_ = portNumber;
  devicePath_.clear();
  if (portNumber < 1 || portNumber > 255) RefuseOpening("port numbers run from 1 to 255");
  devicePath_ = DevicePathForPort(portNumber);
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

  if (!received_.Empty() && OnBecameReadable) OnBecameReadable();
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
        RefuseOpening("permission denied (the device belongs to group " + GroupOf(devicePath_) +
                      ")");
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
  if (!port_.isOpen()) return;
  if (!vanishing_) FlushTransmitQueue();
  FinishClosing();
}

void SerialLink::FinishClosing() {
  SalvageReceivedBytes();
  pumpTimer_.stop();
  transmit_.Clear();
  port_.close();
  port_.clearError();
  vanishing_ = false;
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

void SerialLink::SetReceiveCapacity(std::size_t capacity) {
  receiveCapacity_ = std::max<std::size_t>(capacity, 1);
  TransferFromPort();
}

void SerialLink::DiscardReceived() {
  received_.Clear();
  if (IsOpen()) port_.clear(QSerialPort::Input);
}

TBytes SerialLink::Take(std::size_t count) {
  if (!IsOpen()) return {};
  const std::size_t taken = std::min(count, received_.Size());
  TBytes bytes(received_.Front(), received_.Front() + taken);
  received_.Drop(taken);
  TransferFromPort();
  return bytes;
}

void SerialLink::TransferFromPort() {
  if (!IsOpen()) return;
  const std::size_t room =
      receiveCapacity_ > received_.Size() ? receiveCapacity_ - received_.Size() : 0;
  const std::size_t count = std::min<std::size_t>(room, port_.bytesAvailable());
  if (count == 0) return;
  std::uint8_t staged[kStagingSize];
  const bool wasEmpty = received_.Empty();
  const qint64 read =
      port_.read(reinterpret_cast<char*>(staged), std::min<qint64>(count, sizeof staged));
  if (read <= 0) return;
  received_.Append(staged, static_cast<std::size_t>(read));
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

void SerialLink::SalvageReceivedBytes() {
  const QByteArray staged = port_.readAll();
  received_.Append(reinterpret_cast<const std::uint8_t*>(staged.constData()),
                   static_cast<std::size_t>(staged.size()));
  if (vanishing_) return;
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
  if (vanishing_) CloseVanishedDevice();
  if (!IsOpen()) {
    const std::string port = portNumber_ == 0 && devicePath_.empty() ? "the port" : PortLabel();
    std::string message = vanishedError_.empty() ? port + " is not open" : vanishedError_;
    vanishedError_.clear();
    Fail("Cannot send: " + message);
  }
  if (QueuedCount() + bytes.size() > kTransmitLimit) {
    Fail("Cannot send to " + PortLabel() + ": transmit buffer full");
  }
  transmit_.Append(bytes.data(), bytes.size());
  PumpTransmitQueue();
}

std::size_t SerialLink::QueuedCount() const {
  return transmit_.Size() + (IsOpen() ? static_cast<std::size_t>(port_.bytesToWrite()) : 0);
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
  if (!IsOpen()) return;
  while (!transmit_.Empty() && port_.bytesToWrite() == 0) {
    const std::size_t room = KernelRoom();
    if (room == 0) {
      if (!pumpTimer_.isActive()) pumpTimer_.start();
      return;
    }
    const std::size_t count = std::min({room, transmit_.Size(), std::size_t{16384}});
    port_.write(reinterpret_cast<const char*>(transmit_.Front()), static_cast<qint64>(count));
    transmit_.Drop(count);
  }
}

void SerialLink::FlushTransmitQueue() {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < kCloseFlushMilliseconds && IsOpen()) {
    PumpTransmitQueue();
    if (port_.bytesToWrite() > 0) {
      const int left = kCloseFlushMilliseconds - static_cast<int>(elapsed.elapsed());
      if (!port_.waitForBytesWritten(std::max(left, 1)) && port_.bytesToWrite() > 0) {
        port_.clearError();
      }
      continue;
    }
    if (transmit_.Empty() && KernelPending() == 0) break;
    ::usleep(2000);
  }
}

void SerialLink::OnPortError(QSerialPort::SerialPortError error) {
  if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError &&
      error != QSerialPort::WriteError) {
    return;  // NoError on opening, NotOpenError on closing a closed port, refused settings
  }
  if (!IsOpen()) return;
  pollfd status{port_.handle(), POLLIN | POLLOUT, 0};
  const bool hungUp =
      ::poll(&status, 1, 0) >= 0 && (status.revents & (POLLHUP | POLLERR | POLLNVAL));
  if (!hungUp) {
    port_.clearError();
    return;
  }
  // Qt SerialPort repeats the error on every turn of the event loop until the port is closed,
  // and closing inside its own notification would delete the notifier that is running.
  vanishing_ = true;
  QMetaObject::invokeMethod(
      &port_, [this] { CloseVanishedDevice(); }, Qt::QueuedConnection);
}

void SerialLink::CloseVanishedDevice() {
  if (!vanishing_ || !port_.isOpen()) return;
  FinishClosing();
  vanishedError_ = PortLabel() + " was disconnected while open";
}
