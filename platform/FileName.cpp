// File names at the boundary to Qt, which decodes them the way the file system does.
#include "platform/FileName.h"

#include <QFile>
#include <QFileInfo>

std::string TFileName::ToUtf8() const {
  return QFile::decodeName(QByteArray::fromStdString(native_)).toStdString();
}

TFileName TFileName::Absolute() const {
  const QString name = QFile::decodeName(QByteArray::fromStdString(native_));
  return FromNative(QFile::encodeName(QFileInfo(name).absoluteFilePath()).toStdString());
}
