// TMSComm: the serial communications control the main window hosts, over Qt SerialPort.
//
// Principles of operation. The control owns one serial device, named by CommPort (1 = COM1; see
// PortNames.h for the device behind each number). Whatever the device sends is read at once into
// a receive store bounded by memory (64 MiB, an hour at 115200 baud), never by InBufferSize, so
// the device is never held back and a display slower than the line loses nothing. Bytes written
// to Output are queued and handed to the device as fast as the line takes them, up to a bounded
// transmit queue. Every notification and every property access happens on the message thread.
// The control is an idle source for the receive timer: while that timer is awake it asks
// HasWork() every frame, and the device is read there rather than woken up for at each byte.
//
// Interface (what callers may rely on):
// - CommPort: written with the port closed; a number outside 1..255 fails at opening.
// - Settings: "baud,parity,data,stop", e.g. "9600,N,8,1". Baud a positive whole rate, parity one
//   of N O E M S, data bits 5..8, stop bits 1, 1.5 or 2. A text it cannot take raises
//   ESerialError and the former settings stay. Applied at once while the port is open.
// - PortOpen = true opens the device with Settings; it fails with ESerialError naming the device
//   and the cause: missing, permission denied (with the group to join), or in use (also by
//   another program: one holding its lock file, one that opened it exclusively, or one found
//   holding it in /proc). Opening an open port, or closing a closed one, changes nothing.
// - PortOpen = false reads false at once, and nothing is read or sent from then on; the device
//   itself closes when the event loop next turns with the port still closed (first handing it
//   the bytes queued for sending, within a short bound). A PortOpen = true before that, on the
//   same device, keeps the device open and applies Settings to it: a close and reopen within
//   one handler does not drop DTR, and what arrives meanwhile is kept. Destroying the control
//   closes the device at once.
// - InBufferCount: bytes waiting (at most 32767 are told; a non-zero count stays non-zero); never
//   fails, 0 while closed. When none waits, the device itself is looked at first. Writing 0
//   discards them and frees their memory, open or not. Bytes received before a close stay
//   waiting across a close and a reopen.
// - OutBufferCount: bytes queued for sending; writing 0 discards them, open or not.
// - Input: a byte array with the next waiting bytes (at most InputLen of them; InputLen 0: all
//   that wait), which leave the store; when none waits, the device is looked at (without
//   waiting); empty when none came.
// - WaitForInput(ms): returns as soon as a byte waits, at the latest after ms; whether one does.
// - Output: a byte array queued for sending. Fails while the port is not open, and with
//   "transmit buffer full" when more is queued than the line has taken (the bytes are then not
//   queued); the queue holds 5 MiB, more than the send area's text. While Reconnecting the bytes
//   are queued for the device's return (the handlers start no send then; this finishes one that
//   was under way when the device went).
// - OnComm: raised through the dispatch point when data arrives while RThreshold > 0 and the
//   store then holds at least RThreshold bytes; one notification may stand for several bytes.
// - A full receive store is reported once through the dispatch point (as an ESerialError
//   shown by Application->ShowException); reading then pauses until the store drains.
// - A device that vanishes while open (adapter unplugged, the other end of a pty closed) is
//   reported once, at once, through the dispatch point, naming the device. PortOpen reads false
//   and Reconnecting true from then on; the bytes received before stay readable through
//   InBufferCount and Input; bytes queued for sending that the device did not take stay queued.
//   The control looks for the device behind CommPort a few times a second (reading the port
//   table anew each time, so a link to a stable name follows the adapter) and reopens it with
//   the current Settings as soon as it is back; PortOpen then reads true again, without a word.
//   Writing PortOpen (false or true) ends the watching.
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
  Property<bool> Reconnecting;  // read only
  TNotifyEvent OnComm;

  virtual bool WaitForInput(int milliseconds);

  // Bytes are waiting to be read (asked by a timer sleeping while the control is idle). While a
  // timer polls the control, this is where the device is read.
  bool HasWork() const override;

 protected:
  void PolledChanged(bool polled) override;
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
  virtual bool GetReconnecting() const;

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
