// TMSComm: the serial communications control the main window hosts, over Qt SerialPort.
//
// Principles of operation. The control owns one serial device, named by CommPort (1 = COM1; see
// PortNames.h for the device behind each number). Received bytes are read from the device into
// a receive buffer of InBufferSize bytes; when that buffer is full the control stops reading, so
// the device and the operating system hold the rest and no byte is lost. Bytes written to Output
// are queued and handed to the device as fast as the line takes them, up to a bounded transmit
// queue. Every notification and every property access happens on the message thread.
//
// Interface (what callers may rely on):
// - CommPort: written with the port closed; a number outside 1..255 fails at opening.
// - Settings: "baud,parity,data,stop", e.g. "9600,N,8,1". Baud a positive whole rate, parity one
//   of N O E M S, data bits 5..8, stop bits 1, 1.5 or 2. A text it cannot take raises
//   ESerialError and the former settings stay. Applied at once while the port is open.
// - PortOpen = true opens the device with Settings; it fails with ESerialError naming the device
//   and the cause: missing, permission denied, or in use (also by another program: one holding
//   its lock file, one that opened it exclusively, or one found holding it in /proc). Opening an
//   open port, or closing a closed one, changes nothing. Closing first hands the bytes already
//   queued for sending to the device (within a short bound).
// - InBufferCount: bytes waiting; never fails, 0 while closed. Writing 0 discards them, open or
//   not. Bytes received before a close stay waiting across a close and a reopen.
// - OutBufferCount: bytes queued for sending; writing 0 discards them, open or not.
// - Input: a byte array with the next waiting byte (at most InputLen bytes), which leaves the
//   buffer; empty when none waits.
// - Output: a byte array queued for sending. Fails while the port is closed, and with "transmit
//   buffer full" when more is queued than the line has taken (the bytes are then not queued);
//   the queue holds 5 MiB, more than the send area's whole text.
// - OnComm: raised through the dispatch point when data arrives while RThreshold > 0 and the
//   receive buffer then holds at least RThreshold bytes; one notification may stand for several
//   bytes.
// - A device that vanishes while open (adapter unplugged) closes the port inside the control;
//   the next access that needs the port fails once with a clear error; it can be opened again.
//   PortOpen reads false from then on; the next Output fails with "... was disconnected while
//   open", later ones as on any closed port; bytes received before stay waiting.
// - InBufferSize, InputLen, OutBufferSize, RThreshold, SThreshold and InputMode are stored and
//   read back; InputMode 1 (binary) is the only mode the program uses.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/AnsiString.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Property.h"
#include "platform/Timer.h"

class SerialLink;

class TMSComm : public TComponent, public TIdleSource {
 public:
  explicit TMSComm(TComponent* owner);
  ~TMSComm() override;

  Property<short> CommPort;
  Property<short> InBufferSize;
  Property<short> InBufferCount;
  Property<short> InputLen;
  Property<short> OutBufferSize;
  Property<short> OutBufferCount;
  Property<bool> PortOpen;
  Property<short> RThreshold;
  Property<AnsiString> Settings;
  Property<short> SThreshold;
  Property<TBytes> Output;  // write only
  Property<TBytes> Input;   // read only
  Property<int> InputMode;
  TNotifyEvent OnComm;

  // Bytes are waiting to be read (asked by a timer sleeping while the control is idle).
  bool HasWork() const override;

 protected:
  virtual short GetCommPort() const;
  virtual void SetCommPort(short port);
  virtual short GetInBufferSize() const;
  virtual void SetInBufferSize(short size);
  virtual short GetInBufferCount() const;
  virtual void SetInBufferCount(short count);
  virtual short GetInputLen() const;
  virtual void SetInputLen(short length);
  virtual short GetOutBufferSize() const;
  virtual void SetOutBufferSize(short size);
  virtual short GetOutBufferCount() const;
  virtual void SetOutBufferCount(short count);
  virtual bool GetPortOpen() const;
  virtual void SetPortOpen(bool open);
  virtual short GetRThreshold() const;
  virtual void SetRThreshold(short threshold);
  virtual AnsiString GetSettings() const;
  virtual void SetSettings(const AnsiString& settings);
  virtual short GetSThreshold() const;
  virtual void SetSThreshold(short threshold);
  virtual void SetOutput(const TBytes& bytes);
  virtual TBytes GetInput();
  virtual int GetInputMode() const;
  virtual void SetInputMode(int mode);

 private:
  short commPort_ = 1;
  short inBufferSize_ = 1024;
  short inputLen_ = 0;
  short outBufferSize_ = 512;
  short rThreshold_ = 0;
  short sThreshold_ = 0;
  int inputMode_ = 0;
  AnsiString settings_ = "9600,N,8,1";
  std::unique_ptr<SerialLink> link_;
};
