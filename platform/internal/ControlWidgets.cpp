// Painting and mouse handling of the panel, shape and label widgets.
#include "platform/internal/ControlWidgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/internal/ColorConversion.h"

PanelWidget::PanelWidget() {
  setAttribute(Qt::WA_OpaquePaintEvent);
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
  painter.fillRect(rect(), fill_.isValid() ? fill_ : palette().color(QPalette::Button));
  if (bevel_ != bvNone && width() > 0 && height() > 0) {
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor topLeft = bevel_ == bvRaised ? light : shadow;
    const QColor bottomRight = bevel_ == bvRaised ? shadow : light;
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(topLeft);
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(bottomRight);
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, 0, right, bottom);
  }
  if (!caption_.isEmpty()) {
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
  }
}

void PanelWidget::mousePressEvent(QMouseEvent* event) {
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
  if (event->type() == QEvent::FontChange && onFontChange) onFontChange();
}

void EnterClickButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}
