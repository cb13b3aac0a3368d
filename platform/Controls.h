// The base of every control: ownership, parent, place and size, alignment, colour, font, hint,
// enabled state and tab order. Each control kind (StdCtrls.h, Memo.h, Forms.h) is a thin shell
// around one Qt widget; nothing outside the platform layer sees the widget.
//
// Contract:
// - A component is destroyed with its owner; a control is shown inside its Parent.
// - Left/Top/Width/Height are pixels in the parent's client area. Align places a control on an
//   edge of its parent (bottom-aligned first, then left, then the rest), recomputed whenever the
//   parent's size changes; controls without an alignment keep their place.
// - Setting Enabled, Color, Hint, bounds or the font raises no event.
// - Visible is the control's own flag: a visible control is on screen while its parent is.
// - Hint shows as a tooltip only where ShowHint is true and the hint is not empty.
// - SetHintSource(source): the hint is computed by source each time it is about to show (when
//   the mouse rests on the control), so it can tell what is true at that moment. Raises no event.
// - Destroying a control destroys its widget; its children survive it (they belong to their
//   owner) and are left without a parent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AnsiString.h"
#include "platform/Events.h"
#include "platform/Graphics.h"
#include "platform/Property.h"

class QWidget;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  std::string Name;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

class TWinControl;

class TControl : public TComponent {
 public:
  ~TControl() override;

  Property<TWinControl*> Parent;
  Property<int> Left, Top, Width, Height;
  Property<TAlign> Align;
  Property<bool> Enabled;
  Property<bool> Visible;
  Property<TColor> Color;
  Property<AnsiString> Hint;
  Property<bool> ShowHint;
  Property<int> TabOrder;  // among the focusable controls of one parent, from 0
  Property<AnsiString> Caption;

  void SetBounds(int left, int top, int width, int height);
  void SetFont(const TFontSpec& font);
  TFontSpec Font() const;
  bool TakesFocus() const;  // labels, shapes and panels take none
  void SetHintSource(std::function<AnsiString()> source);

  // Platform internals.
  QWidget* Widget() const { return widget_; }

 protected:
  friend class TWinControl;
  TControl(TComponent* owner, QWidget* widget);
  // Caption access for kinds that have one; the default keeps it as plain data.
  virtual AnsiString GetCaption() const { return caption_; }
  virtual void SetCaption(const AnsiString& caption) { caption_ = caption; }
  virtual void ApplyColor(TColor color);
  virtual void ApplyFont(const TFontSpec& font);
  // Puts the widget at the control's bounds (a label sizes its widget to its caption instead).
  virtual void ApplyBounds(int left, int top, int width, int height);
  virtual bool GetVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void ApplyHint();

  QWidget* widget_;
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  TColor color_ = clBtnFace;
  TFontSpec font_;
  AnsiString caption_;
  AnsiString hint_;
  bool showHint_ = false;
  int tabOrder_ = -1;
  bool focusable_ = false;
  // The bounds as the layout (or the parent's alignment) gave them.
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;
  const std::vector<TControl*>& Controls() const { return children_; }
  // Places the aligned children on the client area (also run on every resize).
  void AlignControls();
  // Orders keyboard focus by TabOrder through the whole window this control is in: the children
  // of one parent by their TabOrder, a panel's children at the panel's place.
  void ApplyTabOrder();
  // The width of the bevel aligned children stay inside (1 for panels, 0 for forms).
  virtual int BevelInset() const { return 0; }

 protected:
  using TControl::TControl;

 private:
  friend class TControl;
  std::vector<TControl*> children_;
  bool aligning_ = false;
};
