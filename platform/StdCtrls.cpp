// The standard control kinds over Qt widgets. Each setter that raises an event changes the
// widget with its signals blocked and then runs the handler itself, so an error from the handler
// reaches the setter's caller and never unwinds through Qt. Signals from user input go through
// the dispatch point.
#include "platform/StdCtrls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "platform/Forms.h"
#include "platform/internal/ColorConversion.h"
#include "platform/internal/ComboCompletion.h"
#include "platform/internal/ControlWidgets.h"
#include "platform/internal/Gbk.h"

namespace {

QString Plain(const AnsiString& text) {
  return GbkToPlainUnicode(text.Bytes());
}

template <class Widget>
Widget* As(QWidget* widget) {
  return static_cast<Widget*>(widget);
}

}  // namespace

// ---- TPanel ----------------------------------------------------------------------------------

TPanel::TPanel(TComponent* owner)
    : TWinControl(owner, new PanelWidget()),
      BevelOuter([this] { return As<PanelWidget>(widget_)->Bevel(); },
                 [this](TBevelCut bevel) {
                   As<PanelWidget>(widget_)->SetBevel(bevel);
                   AlignControls();  // the bevel is the inset aligned children stay inside
                 }) {
  As<PanelWidget>(widget_)->onClick = [this] { Application->Dispatch(OnClick, this); };
}

int TPanel::BevelInset() const {
  return As<PanelWidget>(widget_)->Bevel() == bvNone ? 0 : 1;
}

AnsiString TPanel::GetCaption() const {
  return caption_;
}

void TPanel::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<PanelWidget>(widget_)->SetCaption(Plain(caption));
}

void TPanel::ApplyColor(TColor color) {
  // The palette too, so controls on the panel without a colour of their own show its colour.
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget_->setPalette(palette);
  As<PanelWidget>(widget_)->SetFill(ToQColor(color));
}

// ---- TLabel ----------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner)
    : TControl(owner, new ClickableLabel()),
      Transparent([this] { return transparent_; },
                  [this](bool transparent) {
                    transparent_ = transparent;
                    ApplyBackground();
                  }) {
  auto* label = As<ClickableLabel>(widget_);
  label->onClick = [this] { Application->Dispatch(OnClick, this); };
  label->onFontChange = [this] { ApplyBounds(left_, top_, width_, height_); };
  ApplyBackground();
}

AnsiString TLabel::GetCaption() const {
  return caption_;
}

void TLabel::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<ClickableLabel>(widget_)->setText(Plain(caption));
  ApplyBounds(left_, top_, width_, height_);
}

void TLabel::ApplyColor(TColor /*color*/) {
  ownColor_ = true;
  ApplyBackground();
}

void TLabel::ApplyBackground() {
  const bool filled = ownColor_ && !transparent_;
  if (filled) {
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ToQColor(color_));
    widget_->setPalette(palette);
  }
  widget_->setAutoFillBackground(filled);
}

void TLabel::ApplyFont(const TFontSpec& font) {
  TControl::ApplyFont(font);
  ApplyBounds(left_, top_, width_, height_);
}

void TLabel::ApplyBounds(int left, int top, int /*width*/, int /*height*/) {
  // Auto-size: as wide as the caption, trailing spaces included, and one line high.
  const QFontMetrics metrics = widget_->fontMetrics();
  const QString text = As<ClickableLabel>(widget_)->text();
  widget_->setGeometry(left, top, metrics.horizontalAdvance(text), metrics.height());
}

// ---- TButton ---------------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TControl(owner, new EnterClickButton()) {
  QObject::connect(As<QPushButton>(widget_), &QPushButton::clicked, widget_,
                   [this] { Application->Dispatch(OnClick, this); });
}

void TButton::Click() {
  if (Enabled) OnClick(this);
}

AnsiString TButton::GetCaption() const {
  return caption_;
}

void TButton::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<QPushButton>(widget_)->setText(Plain(caption));
}

// ---- TCheckBox -------------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner)
    : TControl(owner, new QCheckBox()),
      Checked([this] { return As<QCheckBox>(widget_)->isChecked(); },
              [this](bool checked) {
                auto* box = As<QCheckBox>(widget_);
                if (checked == box->isChecked()) return;
                {
                  const QSignalBlocker quiet(box);
                  box->setChecked(checked);
                }
                OnClick(this);
              }) {
  // Signals are blocked while code sets the state, so this sees only the user's changes.
  QObject::connect(As<QCheckBox>(widget_), &QCheckBox::toggled, widget_,
                   [this] { Application->Dispatch(OnClick, this); });
}

AnsiString TCheckBox::GetCaption() const {
  return caption_;
}

void TCheckBox::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<QCheckBox>(widget_)->setText(Plain(caption));
}

void TCheckBox::ApplyColor(TColor color) {
  TControl::ApplyColor(color);
}

// ---- TRadioButton ----------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner)
    : TControl(owner, new QRadioButton()),
      Checked([this] { return As<QRadioButton>(widget_)->isChecked(); },
              [this](bool checked) {
                auto* button = As<QRadioButton>(widget_);
                if (checked == button->isChecked()) return;
                if (!checked) {
                  // Qt keeps the checked button of an exclusive group checked; becoming
                  // unchecked raises nothing.
                  const QSignalBlocker quiet(button);
                  button->setAutoExclusive(false);
                  button->setChecked(false);
                  button->setAutoExclusive(true);
                  return;
                }
                {
                  const QSignalBlocker quiet(button);
                  button->setChecked(true);  // unchecks the others of the group
                }
                OnClick(this);
              }) {
  // Radio buttons of one parent widget form one group (Qt's auto-exclusive buttons).
  As<QRadioButton>(widget_)->setAutoExclusive(true);
  QObject::connect(As<QRadioButton>(widget_), &QRadioButton::toggled, widget_, [this](bool on) {
    if (on) Application->Dispatch(OnClick, this);
  });
}

AnsiString TRadioButton::GetCaption() const {
  return caption_;
}

void TRadioButton::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<QRadioButton>(widget_)->setText(Plain(caption));
}

void TRadioButton::ApplyColor(TColor color) {
  TControl::ApplyColor(color);
}

// ---- TEdit -----------------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner)
    : TControl(owner, new QLineEdit()),
      Text([this] { return AnsiString::FromBytes(UnicodeToGbk(As<QLineEdit>(widget_)->text())); },
           [this](const AnsiString& text) {
             auto* edit = As<QLineEdit>(widget_);
             if (UnicodeToGbk(edit->text()) == text.Bytes()) return;
             {
               const QSignalBlocker quiet(edit);
               edit->setText(GbkToUnicode(text.Bytes()));
             }
             OnChange(this);
           }) {
  QObject::connect(As<QLineEdit>(widget_), &QLineEdit::textChanged, widget_,
                   [this] { Application->Dispatch(OnChange, this); });
}

// ---- TComboBox -------------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner)
    : TControl(owner, new QComboBox()),
      ItemIndex([this] { return As<QComboBox>(widget_)->currentIndex(); },
                [this](int index) {
                  auto* combo = As<QComboBox>(widget_);
                  const QSignalBlocker quiet(combo);
                  const QSignalBlocker quietEdit(combo->lineEdit());
                  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
                }),
      Text(
          [this] {
            return AnsiString::FromBytes(UnicodeToGbk(As<QComboBox>(widget_)->currentText()));
          },
          [this](const AnsiString& text) {
            auto* combo = As<QComboBox>(widget_);
            const QString shown = GbkToUnicode(text.Bytes());
            const QSignalBlocker quiet(combo);
            const QSignalBlocker quietEdit(combo->lineEdit());
            const int current = combo->currentIndex();
            if (current >= 0 && combo->itemText(current) != shown) combo->setCurrentIndex(-1);
            combo->lineEdit()->setText(shown);
          }),
      DropDownCount([this] { return As<QComboBox>(widget_)->maxVisibleItems(); },
                    [this](int rows) { As<QComboBox>(widget_)->setMaxVisibleItems(rows); }) {
  auto* combo = As<QComboBox>(widget_);
  // Made editable as QComboBox::setEditable makes it, but with an edit field that has a
  // completer for the moment: given one without, the combo makes one over its items (the
  // costliest part of building the box), which the box's own completion would switch off again.
  QStyleOptionComboBox option;
  option.initFrom(combo);
  if (combo->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, combo)) {
    combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  auto* edit = new QLineEdit(combo);
  edit->setPalette(combo->palette());
  edit->setCompleter(new QCompleter(edit));
  combo->setLineEdit(edit);
  // When the focus leaves a box whose text is an item that is not selected, Qt's combo selects
  // that item and reports it as picked (activated). Leaving a box changes nothing here: the
  // selection changes only by a pick or an edit.
  QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
  delete edit->completer();  // completion is the control's own (UserEdited)
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMaxVisibleItems(8);
  typing_ = new ComboTyping(combo);
  typing_->Watch(combo);
  typing_->Watch(combo->lineEdit());
  QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, widget_,
                   [this](const QString& text) { UserEdited(text); });
  QObject::connect(combo, &QComboBox::activated, widget_,
                   [this] { Application->Dispatch(OnChange, this); });
}

void TComboBox::SetItems(const std::vector<AnsiString>& items) {
  auto* combo = As<QComboBox>(widget_);
  const QSignalBlocker quiet(combo);
  const QSignalBlocker quietEdit(combo->lineEdit());
  const QString text = combo->currentText();
  combo->clear();
  for (const AnsiString& item : items) combo->addItem(GbkToUnicode(item.Bytes()));
  combo->setCurrentIndex(-1);
  combo->lineEdit()->setText(text);
}

std::vector<AnsiString> TComboBox::Items() const {
  auto* combo = As<QComboBox>(widget_);
  std::vector<AnsiString> items;
  items.reserve(static_cast<std::size_t>(combo->count()));
  for (int i = 0; i < combo->count(); ++i) {
    items.push_back(AnsiString::FromBytes(UnicodeToGbk(combo->itemText(i))));
  }
  return items;
}

void TComboBox::UserEdited(const QString& text) {
  auto* combo = As<QComboBox>(widget_);
  QLineEdit* edit = combo->lineEdit();
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
  const int index = typing_->LastKeyDeleted() ? -1 : FirstItemStartingWith(items, text);
  {
    const QSignalBlocker quiet(combo);
    const QSignalBlocker quietEdit(edit);
    if (index >= 0) {
      // The completed part is selected, so the next keystroke replaces it.
      const QString item = items[index];
      combo->setCurrentIndex(index);
      edit->setText(item);
      edit->setSelection(static_cast<int>(text.size()),
                         static_cast<int>(item.size() - text.size()));
    } else if (combo->currentIndex() != -1) {
      // Qt's combo empties its text when the selection goes: put the typed text back.
      const int cursor = edit->cursorPosition();
      combo->setCurrentIndex(-1);
      edit->setText(text);
      edit->setCursorPosition(cursor);
    }
  }
  Application->Dispatch(OnChange, this);
}

// ---- TShape ----------------------------------------------------------------------------------

TShape::TShape(TComponent* owner)
    : TControl(owner, new ShapeWidget()),
      Shape([] { return stCircle; }, [](TShapeType) {}),
      BrushColor([this] { return As<ShapeWidget>(widget_)->Brush(); },
                 [this](TColor color) { As<ShapeWidget>(widget_)->SetBrush(color); }),
      PenColor([this] { return As<ShapeWidget>(widget_)->Pen(); },
               [this](TColor color) { As<ShapeWidget>(widget_)->SetPen(color); }) {}
