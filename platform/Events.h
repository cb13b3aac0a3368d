// Objects and the events that handlers are bound to.
//
// Contract of every event in the layer:
// - An event raised by the user, a timer tick or the serial control enters through the dispatch
//   point (Dispatch in Forms.h), which catches any error the handler raises and shows it.
// - An event raised by code, because a setter changed a control's state (see each control for
//   which changes raise which event), runs its handler at once, inside the setter; an error
//   from that handler goes on to the code that changed the state, as any other error would.
#pragma once

#include <functional>
#include <string>
#include <utility>

class TObject {
 public:
  virtual ~TObject() = default;
};

// A bound handler, with the name it was bound under so the layout can be checked by name.
struct TNotifyEvent {
  TNotifyEvent() = default;
  TNotifyEvent(std::string handlerName, std::function<void(TObject*)> handler)
      : Name(std::move(handlerName)), Handler(std::move(handler)) {}

  // Runs the handler now, letting errors go on to the caller (code-raised events).
  void operator()(TObject* sender) const {
    if (Handler) Handler(sender);
  }
  explicit operator bool() const { return static_cast<bool>(Handler); }

  std::string Name;
  std::function<void(TObject*)> Handler;
};

// Binds a method of a form as a handler: Bind(this, &TForm1::U_OPENClick, "U_OPENClick").
template <class Form>
TNotifyEvent Bind(Form* form, void (Form::*method)(TObject*), std::string name) {
  return TNotifyEvent(std::move(name),
                      [form, method](TObject* sender) { (form->*method)(sender); });
}
