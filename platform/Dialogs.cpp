// The file dialogs over Qt's own (non-native) file dialog, the same on every desktop.
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include "platform/Automation.h"
#include "platform/Forms.h"
#include "platform/internal/Gbk.h"

namespace {

QString Plain(const AnsiString& text) {
  return GbkToPlainUnicode(text.Bytes());
}

// "Text Files(*.txt)|*.txt|All|*.*;*.log" -> {"Text Files(*.txt) (*.txt)", "All (*.* *.log)"}
QStringList ToQtFilters(const AnsiString& filter) {
  const QStringList parts = Plain(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken in pairs, so a description left without a pattern is dropped: "A|*.a|B" yields
  // only "A (*.a)". An empty filter splits into one part and yields no filters.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters.push_back(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters;
}

QString NameShown(const TFileName& name) {
  return QFile::decodeName(QByteArray::fromStdString(name.Native()));
}

// A main form that is not on screen is passed over, which leaves the dialog without a parent.
QWidget* DialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  TForm* main = Application->MainForm();
  return main && main->Showing() ? main->Widget() : nullptr;
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) {
  // Set in the body because a constructor cannot initialise a base class's member in its own
  // initialiser list. Execute reads it to pick the accept mode and file mode.
  saving_ = true;
}

bool TOpenDialog::Execute() {
  QString chosen;
  if (Automation().OnFileDialog) {
    const std::optional<TFileName> answer = Automation().OnFileDialog(saving_, FileName);
    // Each cancelled path returns before FileName is assigned, which is how the earlier name
    // survives.
    if (!answer) return false;
    chosen = NameShown(*answer);  // the hook answers for the whole dialog, as confirmed
  } else {
    QFileDialog dialog(DialogParent());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // an existing file is replaced
    dialog.setAcceptMode(saving_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user name a file that does not exist yet; ExistingFile does not.
    dialog.setFileMode(saving_ ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(ToQtFilters(Filter));
    if (!DefaultExt.IsEmpty()) dialog.setDefaultSuffix(Plain(DefaultExt));
    if (!FileName.IsEmpty()) dialog.selectFile(NameShown(FileName));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted) return false;  // a nested loop: timers go on
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    chosen = files.front();
  }
  // The name goes back to file system bytes without passing through Plain, so characters outside
  // GBK survive. Absolute matters for the hook, whose answer may be a relative name.
  FileName = TFileName::FromNative(QFile::encodeName(chosen).toStdString()).Absolute();
  return true;
}
