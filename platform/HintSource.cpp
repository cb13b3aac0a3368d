// Hints computed when they are about to show: Qt asks a widget for its tooltip with a ToolTip
// event, sent to the widget under the mouse and passed up to its parents while unanswered (an
// editable combo box's line edit passes it on to the box).
#include <QEvent>
#include <QObject>
#include <QWidget>

#include "platform/Controls.h"

namespace {

class HintRefresher : public QObject {
 public:
  HintRefresher(QWidget* widget, std::function<void()> refresh)
      : QObject(widget), refresh_(std::move(refresh)) {
    widget->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip && watched == parent()) refresh_();
    return false;  // the widget shows the tooltip as usual
  }

 private:
  std::function<void()> refresh_;
};

}  // namespace

void TControl::SetHintSource(std::function<AnsiString()> source) {
  new HintRefresher(widget_, [this, source = std::move(source)] {
    hint_ = source();
    ApplyHint();
  });
}
