// The combo box's own completion of typed text (Qt's completer is switched off): which item a
// typed text completes to, and a watcher that tells typed characters from deletions and keeps
// Enter from selecting an item behind the program's back. Platform-internal.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The first item that the text is the beginning of, letter case aside; -1 for none or an empty
// text.
int FirstItemStartingWith(const QStringList& items, const QString& text);

class ComboTyping : public QObject {
 public:
  using QObject::QObject;
  // Whether the edit being reported came from a deleting key (Backspace, Delete, Cut).
  bool LastKeyDeleted() const { return lastKeyDeleted_; }
  void Watch(QObject* target) { target->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool lastKeyDeleted_ = false;
};
