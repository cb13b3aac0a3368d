// Painting and mouse handling of the panel, shape and label widgets.
#include "platform/internal/ControlWidgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/internal/ColorConversion.h"

// Draws a bevelled panel and a circle, and turns mouse and Enter input into clicks. Setters store
// a value and call update(), and the next paintEvent reads the stored state. For panel and label,
// a press records whether the left button went down, and the release calls onClick only if that
// still holds and the pointer is inside the widget.
PanelWidget::PanelWidget() {
  setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateCaptionFont();
}

void PanelWidget::UpdateCaptionFont() {
  captionFont_ = font();
  // Adds the flag to the font's existing strategy bits, so its other preferences survive.
  captionFont_.setStyleStrategy(
      static_cast<QFont::StyleStrategy>(captionFont_.styleStrategy() | QFont::PreferNoShaping));
}

void PanelWidget::changeEvent(QEvent* event) {
  // captionFont_ is a copy, so without this the caption would keep the old font.
  if (event->type() == QEvent::FontChange) UpdateCaptionFont();
  QWidget::changeEvent(event);
}

void PanelWidget::SetFill(const QColor& fill) {
  fill_ = fill;
  update();
}

void PanelWidget::SetBevel(TBevelCut bevel) {
  bevel_ = bevel;
  update();
}

void PanelWidget::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void PanelWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The constructor's WA_OpaquePaintEvent stops Qt from erasing the background, so this fill must
  // cover the whole widget. Until SetFill gives a valid colour, the palette's button colour is
  // used.
  painter.fillRect(rect(), fill_.isValid() ? fill_ : palette().color(QPalette::Button));
  if (bevel_ != bvNone && width() > 0 && height() > 0) {
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor topLeft = bevel_ == bvRaised ? light : shadow;
    const QColor bottomRight = bevel_ == bvRaised ? shadow : light;
    // One-pixel lines as fills: a pen's line costs many times a fill of the same pixels.
    painter.fillRect(0, 0, width(), 1, topLeft);
    painter.fillRect(0, 0, 1, height(), topLeft);
    // Drawn after the top and left lines, so the top-right and bottom-left corner pixels take this
    // colour.
    painter.fillRect(0, height() - 1, width(), 1, bottomRight);
    painter.fillRect(width() - 1, 0, 1, height(), bottomRight);
  }
  if (!caption_.isEmpty()) {
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(captionFont_);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
  }
}

void PanelWidget::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is held clears the flag and so cancels the click.
  pressed_ = event->button() == Qt::LeftButton;
}

void PanelWidget::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click && onClick) onClick();
}

ShapeWidget::ShapeWidget() = default;

void ShapeWidget::SetBrush(TColor brush) {
  brush_ = brush;
  update();
}

void ShapeWidget::SetPen(TColor pen) {
  pen_ = pen;
  update();
}

void ShapeWidget::paintEvent(QPaintEvent* /*event*/) {
  const int diameter = std::min(width(), height());
  if (diameter <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ToQColor(pen_), 1));
  painter.setBrush(ToQColor(brush_));
  // At 100 by 40 the diameter is 40 and left is 30; the outline's centre runs from 30.5 to 69.5,
  // so its pen covers 30 to 70.
  const qreal left = (width() - diameter) / 2.0;
  const qreal top = (height() - diameter) / 2.0;
  // Half a pixel in, so the 1-pixel outline lies inside the box.
  painter.drawEllipse(QRectF(left + 0.5, top + 0.5, diameter - 1, diameter - 1));
}

ClickableLabel::ClickableLabel() {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setMargin(0);
  setIndent(0);
  setWordWrap(false);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click && onClick) onClick();
}

void ClickableLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // Runs after QLabel has handled the new font, so the callback sees the label up to date.
  if (event->type() == QEvent::FontChange && onFontChange) onFontChange();
}

void EnterClickButton::keyPressEvent(QKeyEvent* event) {
  // A held key clicks once, as repeats are excluded. The keypad's Enter carries KeypadModifier,
  // which is masked out; with Ctrl or Shift the key goes to QPushButton.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}
