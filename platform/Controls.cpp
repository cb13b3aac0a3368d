// Ownership, parenthood, bounds, alignment, colour, font, hint and tab order of every control.
#include "platform/Controls.h"

#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "platform/internal/ColorConversion.h"
#include "platform/internal/Gbk.h"

namespace {

// Realigns a container's children when its widget changes size (the user maximising a window).
// Hidden widgets get their resize event only when shown, so AlignControls is also called
// directly wherever bounds change.
class ResizeWatcher : public QObject {
 public:
  // The widget is the QObject parent, so the watcher is deleted along with it.
  ResizeWatcher(QWidget* widget, TWinControl* control) : QObject(widget), control_(control) {
    widget->installEventFilter(this);
  }
  // The widget outlives the TWinControl part of its control, since ~TControl deletes it later;
  // after this call a late resize no longer reaches the control.
  void Forget() { control_ = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (control_ && event->type() == QEvent::Resize && watched == parent()) {
      control_->AlignControls();
    }
    // Returning false lets the widget handle the event as well.
    return false;
  }

 private:
  TWinControl* control_;
};

// The watcher has no meta-object of its own, so findChild could not tell it from other children.
ResizeWatcher* WatcherOf(QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (auto* watcher = dynamic_cast<ResizeWatcher*>(child)) return watcher;
  }
  return nullptr;
}

template <class T>
void EraseOne(std::vector<T*>& list, T* item) {
  // Searches from the back, where the newest entries are. A reverse iterator's base() lies one
  // element further on, so for b in {a, b, c} found.base() is c and next(found).base() is b. An
  // item not in the list changes nothing.
  auto found = std::find(list.rbegin(), list.rend(), item);
  if (found != list.rend()) list.erase(std::next(found).base());
}

}  // namespace

// With an owner the component is deleted by it at the latest; without one, whoever created it must
// delete it.
TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Each owned component takes itself off the list as it goes; the last created goes first.
  while (!components_.empty()) delete components_.back();
  if (owner_) EraseOne(owner_->components_, this);
}

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner),
      Parent([this] { return parent_; },
             [this](TWinControl* parent) {
               // Setting the same parent again keeps the control's place among the children, which
               // decides the order of controls with equal alignment.
               if (parent == parent_) return;
               if (parent_) EraseOne(parent_->children_, this);
               TWinControl* former = parent_;
               parent_ = parent;
               if (parent_) {
                 parent_->children_.push_back(this);
                 // One watcher serves each parent widget, installed with its first child.
                 if (!WatcherOf(parent_->widget_)) new ResizeWatcher(parent_->widget_, parent_);
               }
               // Qt hides a widget when its parent changes, so bounds and visibility are applied
               // again afterwards. Without a parent it stays hidden, whatever visible_ says.
               widget_->setParent(parent_ ? parent_->widget_ : nullptr);
               ApplyBounds(left_, top_, width_, height_);
               widget_->setVisible(visible_ && parent_ != nullptr);
               if (align_ != alNone) {
                 // An aligned control frees room in the former parent and takes some in the new
                 // one, so both are laid out.
                 if (former) former->AlignControls();
                 if (parent_) parent_->AlignControls();
               }
             }),
      Left([this] { return left_; }, [this](int left) { SetBounds(left, top_, width_, height_); }),
      Top([this] { return top_; }, [this](int top) { SetBounds(left_, top, width_, height_); }),
      Width([this] { return width_; },
            [this](int width) { SetBounds(left_, top_, width, height_); }),
      Height([this] { return height_; },
             [this](int height) { SetBounds(left_, top_, width_, height); }),
      Align([this] { return align_; },
            [this](TAlign align) {
              if (align == align_) return;
              align_ = align;
              if (parent_) parent_->AlignControls();
            }),
      Enabled([this] { return !widget_->testAttribute(Qt::WA_ForceDisabled); },
              [this](bool enabled) { widget_->setEnabled(enabled); }),
      Visible([this] { return GetVisible(); }, [this](bool visible) { SetVisible(visible); }),
      Color([this] { return color_; },
            [this](TColor color) {
              color_ = color;
              ApplyColor(color);
            }),
      Hint([this] { return hint_; },
           [this](const AnsiString& hint) {
             hint_ = hint;
             ApplyHint();
           }),
      ShowHint([this] { return showHint_; },
               [this](bool show) {
                 showHint_ = show;
                 ApplyHint();
               }),
      TabOrder([this] { return tabOrder_; }, [this](int order) { tabOrder_ = order; }),
      Caption([this] { return GetCaption(); },
              [this](const AnsiString& caption) { SetCaption(caption); }),
      widget_(widget) {
  // Until it has a parent a control's widget would be a window of its own: keep it hidden.
  widget_->hide();
}

// The control leaves the parent's list before the realignment, so the siblings fill its space. If
// the parent was destroyed first, parent_ is already null and this step is skipped.
TControl::~TControl() {
  if (parent_) {
    EraseOne(parent_->children_, this);
    if (align_ != alNone) parent_->AlignControls();
  }
  delete widget_;
}

// Negative sizes become 0. A container then lays out its children, and an aligned control has its
// parent lay it out again, which overrides part of the request: an alTop control keeps its new
// height, but its position and width come from the parent.
void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  ApplyBounds(left_, top_, width_, height_);
  if (auto* container = dynamic_cast<TWinControl*>(this)) container->AlignControls();
  if (align_ != alNone && parent_) parent_->AlignControls();
}

void TControl::ApplyBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  // Without a parent the wish is only stored, and the Parent setter applies it later. Hidden
  // children take no room in the layout, so an aligned one triggers a new layout here.
  if (parent_) {
    widget_->setVisible(visible);
    if (align_ != alNone) parent_->AlignControls();
  }
}

void TControl::SetFont(const TFontSpec& font) {
  font_ = font;
  ApplyFont(font);
}

TFontSpec TControl::Font() const {
  return font_;
}

bool TControl::TakesFocus() const {
  return focusable_ || widget_->focusPolicy() != Qt::NoFocus;
}

void TControl::ApplyColor(TColor color) {
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget_->setPalette(palette);
  // A child widget does not paint its Window colour unless this is on.
  widget_->setAutoFillBackground(true);
}

void TControl::ApplyFont(const TFontSpec& font) {
  widget_->setFont(ToQFont(font));
  if (font.Color == clWindowText) return;  // the desktop's text colour, greyed when disabled
  QPalette palette = widget_->palette();
  const QColor text = ToQColor(font.Color);
  // The Disabled group is left alone, so a disabled control keeps its greyed text. Three roles are
  // set because different kinds of widget draw their text with different ones.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(group, role, text);
    }
  }
  widget_->setPalette(palette);
}

void TControl::ApplyHint() {
  // An empty tooltip text shows nothing, so turning ShowHint off clears the tip while hint_ keeps
  // the text.
  const bool shown = showHint_ && !hint_.IsEmpty();
  widget_->setToolTip(shown ? GbkToPlainUnicode(hint_.Bytes()) : QString());
}

TWinControl::~TWinControl() {
  if (ResizeWatcher* watcher = WatcherOf(widget_)) watcher->Forget();
  // The children belong to their owner and outlive this control: take their widgets back before
  // Qt would destroy them with ours.
  for (TControl* child : children_) {
    // With parent_ null, the child's own destructor will not reach back into this destroyed
    // control.
    child->parent_ = nullptr;
    child->widget_->hide();
    child->widget_->setParent(nullptr);
  }
  children_.clear();
}

// Lays out the visible aligned children by cutting strips off a shrinking rectangle. In a 400 by
// 300 area with no inset, an alTop child 30 high and an alLeft child 100 wide leave the alClient
// child 300 by 270 at (100, 30).
void TWinControl::AlignControls() {
  // Each child's SetBounds calls back into its parent's AlignControls; the flag ends that
  // recursion at once.
  if (aligning_) return;
  aligning_ = true;
  const int inset = BevelInset();
  int left = inset;
  int top = inset;
  int right = widget_->width() - inset;
  int bottom = widget_->height() - inset;
  // Edges first in a fixed order, the rest last: top, bottom, left, right, client.
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* child : children_) {
      if (child->align_ != pass || !child->visible_) continue;
      // When the strips use up more than the area holds, the remaining size is 0, not negative.
      const int width = std::max(right - left, 0);
      const int height = std::max(bottom - top, 0);
      switch (pass) {
        case alTop:
          child->SetBounds(left, top, width, child->height_);
          top += child->height_;
          break;
        case alBottom:
          child->SetBounds(left, bottom - child->height_, width, child->height_);
          bottom -= child->height_;
          break;
        case alLeft:
          child->SetBounds(left, top, child->width_, height);
          left += child->width_;
          break;
        case alRight:
          child->SetBounds(right - child->width_, top, child->width_, height);
          right -= child->width_;
          break;
        default:
          // A client child does not shrink the rectangle, so several of them get the same bounds
          // and overlap.
          child->SetBounds(left, top, width, height);
          break;
      }
    }
  }
  aligning_ = false;
}

namespace {

// Walks the tree depth first. A control that takes focus itself is added and not searched further;
// other containers contribute their children at their own place in the order.
void CollectFocusChain(const TWinControl* container, std::vector<QWidget*>& chain) {
  std::vector<TControl*> children = container->Controls();
  // Controls without a tab order keep their building order, after the numbered ones.
  std::stable_sort(children.begin(), children.end(), [](TControl* a, TControl* b) {
    // Negative orders count as 1 << 30 and so sort last: 2, -1, 0 becomes 0, 2, -1.
    const int left = a->TabOrder < 0 ? 1 << 30 : static_cast<int>(a->TabOrder);
    const int right = b->TabOrder < 0 ? 1 << 30 : static_cast<int>(b->TabOrder);
    return left < right;
  });
  for (TControl* child : children) {
    if (child->TakesFocus()) {
      chain.push_back(child->Widget());
    } else if (auto* inner = dynamic_cast<TWinControl*>(child)) {
      CollectFocusChain(inner, chain);
    }
  }
}

}  // namespace

void TWinControl::ApplyTabOrder() {
  // Starts from the outermost container, so the whole window gets one chain whichever container
  // was asked.
  const TWinControl* root = this;
  while (root->parent_) root = root->parent_;
  std::vector<QWidget*> chain;
  CollectFocusChain(root, chain);
  // Links neighbours in sequence: A, B, C gives A to B, then B to C. A chain of fewer than two
  // widgets needs nothing.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}
