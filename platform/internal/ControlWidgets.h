// The Qt widgets behind the standard control kinds where Qt has none that looks or reacts the
// way the kind must: the bevelled panel, the circle shape, the clickable label and a push button
// that also clicks on Enter. Platform-internal.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "platform/Controls.h"

// A container with a 1-pixel raised or lowered bevel, filled with its colour, its caption drawn
// centred. Clicks are reported through onClick. The caption is drawn without a shaping pass (no
// ligatures or kerning for the scripts that read without them): a counter caption changes with
// every frame of a stream, and shaping it anew cost more than all the rest of the panel's paint.
class PanelWidget : public QWidget {
 public:
  PanelWidget();
  void SetFill(const QColor& fill);
  void SetBevel(TBevelCut bevel);
  void SetCaption(const QString& caption);
  TBevelCut Bevel() const { return bevel_; }
  const QString& Caption() const { return caption_; }
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateCaptionFont();

  QColor fill_;
  QFont captionFont_;
  TBevelCut bevel_ = bvRaised;
  QString caption_;
  bool pressed_ = false;
};

// A filled circle centred in the widget, diameter the smaller side, 1-pixel outline.
class ShapeWidget : public QWidget {
 public:
  ShapeWidget();
  void SetBrush(TColor brush);
  void SetPen(TColor pen);
  TColor Brush() const { return brush_; }
  TColor Pen() const { return pen_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor brush_ = clWhite;
  TColor pen_ = clBlack;
};

// A one-line plain-text label that reports clicks and font changes (its size follows its text).
class ClickableLabel : public QLabel {
 public:
  ClickableLabel();
  std::function<void()> onClick;
  std::function<void()> onFontChange;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool pressed_ = false;
};

// Outside a dialog Qt's push button ignores Enter; ours clicks on it as on Space.
class EnterClickButton : public QPushButton {
 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
