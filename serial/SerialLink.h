// SerialLink: one serial device through Qt SerialPort, with the control's receive buffer and
// transmit queue. TMSComm keeps the property values; this class keeps the bytes and the device.
//
// Receiving: Qt SerialPort reads into a small staging buffer of its own and stops reading from
// the device when that is full; bytes move from there into the receive buffer only while the
// receive buffer has room, so a full buffer holds the device back instead of dropping bytes.
// Closing moves everything already read, and what the operating system holds, into the receive
// buffer, where it waits for the next opening.
//
// Sending: bytes wait in the transmit queue and are handed to the device about a tenth of a
// second of line time at a time, so that closing can hand over what is queued within a short
// bound instead of waiting for a long queue to drain at a low rate.
#pragma once

#include <QSerialPort>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/AnsiString.h"
#include "serial/ByteQueue.h"
#include "serial/LineSettings.h"

class SerialLink {
 public:
  // Enough for the send area's whole text queued at once, with room to spare.
  static constexpr std::size_t kTransmitLimit = 5 * 1024 * 1024;
  // Qt SerialPort's own read buffer, ahead of the receive buffer.
  static constexpr qint64 kStagingSize = 512;
  // Closing waits at most this long for the queued bytes to reach the device.
  static constexpr int kCloseFlushMilliseconds = 200;

  SerialLink();
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens the device of port portNumber with the line settings; ESerialError naming the port,
  // the device and the cause otherwise. Opening an open link changes nothing.
  void Open(int portNumber);
  // Hands the queued bytes to the device (within kCloseFlushMilliseconds), keeps the received
  // ones, and closes. Closing a closed link changes nothing.
  void Close();
  // False as soon as the device is found gone, before the port is closed inside.
  bool IsOpen() const { return port_.isOpen() && !vanishing_; }

  // Stored for the next opening and applied at once while open. A rate the open device refuses
  // raises ESerialError and the former settings stay. Data bits, parity and stop bits a device
  // cannot hold (a pseudo-terminal keeps 8 data bits and no parity) are asked for and let go.
  void ApplyLineSettings(const LineSettings& settings);
  const LineSettings& Line() const { return line_; }

  std::size_t ReceivedCount() const { return IsOpen() ? received_.Size() : 0; }
  void SetReceiveCapacity(std::size_t capacity);
  void DiscardReceived();
  // Up to count waiting bytes, which leave the buffer; empty while closed.
  TBytes Take(std::size_t count);

  // Queues bytes for sending. ESerialError while closed (once with the disconnection, if the
  // device vanished) and "transmit buffer full" past kTransmitLimit, the bytes then not queued.
  void Send(const TBytes& bytes);
  std::size_t QueuedCount() const;
  void DiscardQueued();

  // Bytes entered the receive buffer and it then held at least the threshold (0: never);
  // posted to the event loop, one call for several arrivals.
  void SetArrivalThreshold(std::size_t threshold) { arrivalThreshold_ = threshold; }
  std::function<void()> OnDataArrived;
  // The receive buffer, as callers see it, went from empty to non-empty.
  std::function<void()> OnBecameReadable;

 private:
  std::string PortLabel() const;
  [[noreturn]] void RefuseOpening(const std::string& cause) const;
  [[noreturn]] void ExplainFailedOpening();
  void TransferFromPort();
  void PostArrival();
  void PumpTransmitQueue();
  std::size_t KernelRoom() const;
  std::size_t KernelPending() const;
  void FlushTransmitQueue();
  void SalvageReceivedBytes();
  void OnPortError(QSerialPort::SerialPortError error);
  void CloseVanishedDevice();
  void FinishClosing();

  QSerialPort port_;
  QTimer pumpTimer_;
  LineSettings line_;
  ByteQueue received_;
  ByteQueue transmit_;
  std::size_t receiveCapacity_ = 1024;
  std::size_t arrivalThreshold_ = 0;
  int portNumber_ = 0;
  std::string devicePath_;
  std::string vanishedError_;
  bool vanishing_ = false;
  bool arrivalPosted_ = false;
};
