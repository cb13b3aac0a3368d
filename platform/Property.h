// Property<T>: a member that reads and writes like a field but runs the control's getter and
// setter, so handlers can say `U_OPEN->Caption = "打开串口";` or `if (MSComm1->PortOpen)`.
// Assigning one property from another copies the value, never the binding.
#pragma once

#include <functional>
#include <utility>

template <class T>
class Property {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  Property(Getter get, Setter set) : get_(std::move(get)), set_(std::move(set)) {}
  Property(const Property&) = delete;

  Property& operator=(const T& value) {
    set_(value);
    return *this;
  }
  Property& operator=(const Property& other) {
    set_(other.Get());
    return *this;
  }
  operator T() const { return get_(); }  // NOLINT: reads like a field by design
  T Get() const { return get_(); }

 private:
  Getter get_;
  Setter set_;
};
