// TMSComm: the property surface of the serial control over a SerialLink.
#include "serial/TMSComm.h"

#include <algorithm>
#include <limits>

#include "platform/Forms.h"
#include "serial/LineSettings.h"
#include "serial/SerialLink.h"

namespace {

// A count past what 16 bits hold reads as the largest they do, so a non-zero count stays
// non-zero.
short ClampToShort(std::size_t count) {
  // The limit is applied while the value is still a size_t, because a bare cast would wrap: 40000
  // waiting bytes would come out as -25536 and 65536 as 0, where this gives 32767 for both.
  return static_cast<short>(std::min<std::size_t>(count, std::numeric_limits<short>::max()));
}

// Ties a property to a getter and setter of self. The lambdas keep the raw pointer, so the
// property must not outlive the object it belongs to. Virtual accessors are dispatched through the
// member pointer, so a derived class's override is what the property reaches.
template <class T, class Self, class Get, class Set>
Property<T> BindProperty(Self* self, Get get, Set set) {
  return Property<T>([self, get] { return (self->*get)(); },
                     [self, set](const T& value) { (self->*set)(value); });
}

}  // namespace

// The property accessors capture only this, and many go through link_, which is declared last and
// so initialised last. No property may be read or written before that has happened.
TMSComm::TMSComm(TComponent* owner)
    : TComponent(owner),
      CommPort(BindProperty<short>(this, &TMSComm::GetCommPort, &TMSComm::SetCommPort)),
      InBufferSize(BindProperty<short>(this, &TMSComm::GetInBufferSize, &TMSComm::SetInBufferSize)),
      InBufferCount(
          BindProperty<short>(this, &TMSComm::GetInBufferCount, &TMSComm::SetInBufferCount)),
      InputLen(BindProperty<short>(this, &TMSComm::GetInputLen, &TMSComm::SetInputLen)),
      OutBufferSize(
          BindProperty<short>(this, &TMSComm::GetOutBufferSize, &TMSComm::SetOutBufferSize)),
      OutBufferCount(
          BindProperty<short>(this, &TMSComm::GetOutBufferCount, &TMSComm::SetOutBufferCount)),
      PortOpen(BindProperty<bool>(this, &TMSComm::GetPortOpen, &TMSComm::SetPortOpen)),
      RThreshold(BindProperty<short>(this, &TMSComm::GetRThreshold, &TMSComm::SetRThreshold)),
      Settings(BindProperty<AnsiString>(this, &TMSComm::GetSettings, &TMSComm::SetSettings)),
      SThreshold(BindProperty<short>(this, &TMSComm::GetSThreshold, &TMSComm::SetSThreshold)),
      Output([]() -> TBytes { throw ESerialError(AnsiString("Output can only be written")); },
             [this](const TBytes& bytes) { SetOutput(bytes); }),
      Input([this] { return GetInput(); },
            [](const TBytes&) { throw ESerialError(AnsiString("Input can only be read")); }),
      InputMode(BindProperty<int>(this, &TMSComm::GetInputMode, &TMSComm::SetInputMode)),
      Reconnecting(
          [this] { return GetReconnecting(); },
          [](const bool&) { throw ESerialError(AnsiString("Reconnecting can only be read")); }),
      link_(std::make_unique<SerialLink>()) {
  link_->OnBecameReadable = [this] { Wake(); };
  link_->OnTrouble = [this](const std::string& message) {
    if (Application != nullptr) {
      // The throw happens inside the dispatched call, so the error surfaces at the dispatch point
      // and not in the link's own code. The lambda borrows message, so it has to run before this
      // handler returns.
      Application->DispatchCall([&message] { throw ESerialError(AnsiString(message)); });
    }
  };
  link_->OnDataArrived = [this] {
    // The arrival was posted to the event loop, so the port may have been closed since; such a
    // late notification is dropped.
    if (link_->IsOpen() && Application != nullptr) {
      Application->Dispatch(OnComm, this);
    }
  };
}

// Defined here because the header only forward-declares SerialLink, and unique_ptr needs the
// complete type to delete it.
TMSComm::~TMSComm() = default;

bool TMSComm::HasWork() const {
  // Polling comes first so that bytes which arrived since the last call are counted in this
  // answer.
  link_->Poll();
  return link_->ReceivedCount() > 0;
}

// A receive timer awake on the control asks HasWork() every frame: the device is read then,
// instead of waking the program for each byte it sends.
void TMSComm::PolledChanged(bool polled) {
  link_->SetPolled(polled);
}

short TMSComm::GetCommPort() const {
  return commPort_;
}
void TMSComm::SetCommPort(short port) {
  // Only the Open state refuses; a closing or vanished port passes. The new number reaches the
  // link with the next write of true to PortOpen.
  if (link_->IsOpen()) {
    throw ESerialError(AnsiString("The port number cannot change while the port is open"));
  }
  commPort_ = port;
}

short TMSComm::GetInBufferSize() const {
  return inBufferSize_;
}
void TMSComm::SetInBufferSize(short size) {
  if (size < 1) throw ESerialError(AnsiString("InBufferSize must be at least 1"));
  inBufferSize_ = size;  // stored and read back: the receive store is bounded by memory
}

short TMSComm::GetInBufferCount() const {
  link_->LookAtDevice();
  return ClampToShort(link_->ReceivedCount());
}
void TMSComm::SetInBufferCount(short count) {
  if (count != 0) throw ESerialError(AnsiString("InBufferCount can only be set to 0"));
  link_->DiscardReceived();
}

short TMSComm::GetInputLen() const {
  return inputLen_;
}
void TMSComm::SetInputLen(short length) {
  if (length < 0) throw ESerialError(AnsiString("InputLen cannot be negative"));
  inputLen_ = length;
}

short TMSComm::GetOutBufferSize() const {
  return outBufferSize_;
}
void TMSComm::SetOutBufferSize(short size) {
  outBufferSize_ = size;
}

short TMSComm::GetOutBufferCount() const {
  // With 100000 bytes queued this reads 32767 and stays there until fewer remain, so it cannot
  // serve as an exact progress figure for large sends.
  return ClampToShort(link_->QueuedCount());
}
void TMSComm::SetOutBufferCount(short count) {
  if (count != 0) throw ESerialError(AnsiString("OutBufferCount can only be set to 0"));
  link_->DiscardQueued();
}

bool TMSComm::GetPortOpen() const {
  return link_->IsOpen();
}
void TMSComm::SetPortOpen(bool open) {
  if (open) {
    link_->Open(commPort_);
  } else {
    link_->Close();
  }
}

short TMSComm::GetRThreshold() const {
  return rThreshold_;
}
void TMSComm::SetRThreshold(short threshold) {
  rThreshold_ = threshold;
  // Zero and negative thresholds both become 0, which means no notification. Cast directly, -1
  // would turn into an enormous threshold.
  link_->SetArrivalThreshold(threshold > 0 ? static_cast<std::size_t>(threshold) : 0);
}

AnsiString TMSComm::GetSettings() const {
  return settings_;
}
void TMSComm::SetSettings(const AnsiString& settings) {
  // Parsing and applying may both throw, so the text is stored last; a refused setting leaves the
  // former text to be read back.
  link_->ApplyLineSettings(ParseLineSettings(settings.Bytes()));
  settings_ = settings;
}

short TMSComm::GetSThreshold() const {
  return sThreshold_;
}
void TMSComm::SetSThreshold(short threshold) {
  sThreshold_ = threshold;
}

void TMSComm::SetOutput(const TBytes& bytes) {
  link_->Send(bytes);
}

TBytes TMSComm::GetInput() {
  // With InputLen 10 and 25 bytes waiting, successive reads give 10, 10 and 5 bytes; with InputLen
  // 0 the first read takes all 25.
  return link_->Take(inputLen_ > 0 ? static_cast<std::size_t>(inputLen_)
                                   : std::numeric_limits<std::size_t>::max());
}

bool TMSComm::WaitForInput(int milliseconds) {
  return link_->WaitForInput(milliseconds);
}

bool TMSComm::GetReconnecting() const {
  // PortOpen reads false for a closed port and a vanished one alike; this tells them apart.
  return link_->IsAway();
}

int TMSComm::GetInputMode() const {
  return inputMode_;
}
void TMSComm::SetInputMode(int mode) {
  inputMode_ = mode;
}
