// Completion works on whole items: the typed text is compared with each item's beginning.
#include "platform/internal/ComboCompletion.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

int FirstItemStartingWith(const QStringList& items, const QString& text) {
  if (text.isEmpty()) return -1;
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].startsWith(text, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

bool ComboTyping::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    // Qt's editable combo would pick a matching item on Enter; the program's combo does not.
    return true;
  }
  lastKeyDeleted_ = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                    key->matches(QKeySequence::Cut);
  return false;
}
