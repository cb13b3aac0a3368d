// SerialLink: one serial device through Qt SerialPort, with the control's receive store and
// transmit queue. TMSComm keeps the property values; this class keeps the bytes and the device.
//
// Principles of operation.
//
// Receiving never holds the device back: a real UART without flow control cannot wait, and the
// kernel drops what is not read. Whenever the device has data it is read into the receive store
// (chunked, bounded by kReceiveLimit, not by the display), which the program drains at its own
// pace. When nothing waits and a byte is asked for, the device itself is looked at first, so a
// byte that has reached the machine is found even if the event loop has not run since.
//
// Reading is the link's own (Qt SerialPort's reading is switched off): a read notifier wakes
// the program when the device has data, except while the link is polled, that is while someone
// promises to call Poll() at least once a frame. Then the device is read at those calls, and a
// device that sends a byte a millisecond wakes the program once a frame, not for every byte.
// Unpolled, the notifier rests for a frame after each wake-up, to the same end. The kernel holds
// several kilobytes, many frames of a serial line, so nothing is lost either way.
//
// The link is in one of four states:
//   Closed   no device; nothing waiting can be read (the bytes stay for the next opening).
//   Open     the device is open; bytes are read and sent.
//   Closing  closed as callers see it (nothing is read or sent) while the device itself stays
//            open until the event loop turns; an opening before that keeps the same device,
//            so a close and reopen within one handler neither drops DTR nor loses what arrives.
//   Away     the device vanished while open. Callers still read what was received before;
//            nothing is sent; the port table is looked at a few times a second, and the device
//            is reopened with the current settings as soon as it is back. Only an explicit
//            opening or closing ends the watching.
//
// Sending: bytes wait in the transmit queue and are written to the device about a tenth of a
// second of line time at a time, so closing can hand over what is queued within a short bound.
// Bytes the device did not take when it vanished stay queued and go out when it is back.
#pragma once

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/AnsiString.h"
#include "serial/ByteQueue.h"
#include "serial/LineSettings.h"

class QSocketNotifier;

class SerialLink {
 public:
  // Enough for the send area's whole text queued at once, with room to spare.
  static constexpr std::size_t kTransmitLimit = 5 * 1024 * 1024;
  // An hour at 115200 baud.
  static constexpr std::size_t kReceiveLimit = 64 * 1024 * 1024;
  // Bound on Qt SerialPort's own read buffer, used only should its reading ever run.
  static constexpr qint64 kStagingSize = 64 * 1024;
  // Closing waits at most this long for the queued bytes to reach the device.
  static constexpr int kCloseFlushMilliseconds = 200;
  // After the read notifier woke the program, it rests this long (about a frame).
  static constexpr int kNotifierRestMilliseconds = 40;
  // While bytes wait, a polled device is read at most this often.
  static constexpr int kPollMilliseconds = 10;
  // How often a vanished device is looked for.
  static constexpr int kWatchMilliseconds = 100;

  SerialLink();
  ~SerialLink();  // closes the device at once
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens the device of port portNumber with the line settings; ESerialError naming the port,
  // the device and the cause otherwise (the link is then Closed). Opening an open link changes
  // nothing; opening a Closing link on the same device keeps the device open and applies the
  // line settings to it.
  void Open(int portNumber);
  // Closed as callers see it at once; the device closes (after handing over the queued bytes,
  // within kCloseFlushMilliseconds) when the event loop next turns with the link still closed.
  // Ends the watching of an Away link. Closing a closed link changes nothing.
  void Close();
  bool IsOpen() const { return state_ == State::Open; }
  // The device vanished and is being watched for.
  bool IsAway() const { return state_ == State::Away; }

  // Stored for the next opening and applied at once while open. A rate the open device refuses
  // raises ESerialError and the former settings stay. Data bits, parity and stop bits a device
  // cannot hold (a pseudo-terminal keeps 8 data bits and no parity) are asked for and let go.
  void ApplyLineSettings(const LineSettings& settings);
  const LineSettings& Line() const { return line_; }

  // Bytes waiting: those in the store while Open or Away, 0 otherwise.
  std::size_t ReceivedCount() const { return Readable() ? received_.Size() : 0; }
  // When nothing waits, takes in what the device holds now, without waiting.
  void LookAtDevice();
  // While polled, the read notifier is off and Poll() takes in what the device holds now.
  void SetPolled(bool polled);
  void Poll();
  // Waits up to milliseconds for a byte to wait (at once if one does); whether one does.
  bool WaitForInput(int milliseconds);
  void DiscardReceived();  // and frees the store's memory
  // Up to count waiting bytes, which leave the store; empty when none waits (after looking at
  // the device) or while Closed or Closing.
  TBytes Take(std::size_t count);
  std::size_t StoreMemory() const { return received_.HeldBytes(); }

  // Queues bytes for sending, also while the device is away (they go out when it is back).
  // ESerialError while not open and "transmit buffer full" past kTransmitLimit, the bytes then
  // not queued.
  void Send(const TBytes& bytes);
  std::size_t QueuedCount() const { return transmit_.Size(); }
  void DiscardQueued();

  // Bytes entered the receive store while Open and it then held at least the threshold (0:
  // never); posted to the event loop, one call for several arrivals.
  void SetArrivalThreshold(std::size_t threshold) { arrivalThreshold_ = threshold; }
  std::function<void()> OnDataArrived;
  // The receive store, as callers see it, went from empty to non-empty.
  std::function<void()> OnBecameReadable;
  // Something callers must be told once, from the event loop: the device vanished, or the
  // receive store is full. The text names the port and the device.
  std::function<void(const std::string& message)> OnTrouble;

 private:
  enum class State { Closed, Open, Closing, Away };

  bool Readable() const { return state_ == State::Open || state_ == State::Away; }
  std::string PortLabel() const;
  [[noreturn]] void RefuseOpening(const std::string& cause) const;
  [[noreturn]] void ExplainFailedOpening();
  void OpenDevice(int portNumber);
  bool ResumeClosingDevice(int portNumber);
  void CloseDevice();
  void SettleClose();
  bool DeviceHungUp() const;

  void TakeOverReading();
  void UpdateReadNotifier();
  void ReadNotified();
  void TransferFromPort();
  void TransferFromQt();
  void StoreReceived(const std::uint8_t* data, std::size_t count);
  void PostArrival();
  void PostTrouble(const std::string& message);
  void SalvageReceivedBytes();

  void PumpTransmitQueue();
  void WriteQueued();
  std::size_t KernelRoom() const;
  std::size_t KernelPending() const;
  void FlushTransmitQueue();

  void OnPortError(QSerialPort::SerialPortError error);
  void DeviceVanished();
  void FinishVanishing();
  void WatchForReturn();

  QSerialPort port_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  QTimer notifierRest_;
  QTimer pumpTimer_;
  QTimer watchTimer_;
  LineSettings line_;
  ByteQueue received_;
  ByteQueue transmit_;
  State state_ = State::Closed;
  std::size_t arrivalThreshold_ = 0;
  int portNumber_ = 0;
  std::string devicePath_;
  bool namedByTable_ = false;  // the device was found through the user's port table
  bool arrivalPosted_ = false;
  bool settlePosted_ = false;
  bool fullReported_ = false;
  bool polled_ = false;
  QElapsedTimer sinceDeviceRead_;
  bool readingHeld_ = false;  // the store is full: the device is not read until it drains
};
