#pragma once
// Small functions that screens of many subsystems share.

#include <QFuture>
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace cutloom {

// 0 B, 1023 B, 1.0 KB, 1.5 KB, 1024.0 KB, 1.0 MB … up to TB (no larger unit).
QString formatByteSize(qint64 bytes);
// Replaces the whole content at once: no selection survives; listeners are told once.
void setFieldText(QLineEdit* field, const QString& text);
void setFieldText(QPlainTextEdit* field, const QString& text);
// Shows a folder, or the folder of a file with the file selected, in the desktop's file manager
// (org.freedesktop.FileManager1; without it the folder is opened with the desktop's default
// handler). Fails when neither can be started.
QFuture<void> openInFileExplorer(const QString& path);
inline QString emptyText() { return QString(); }

}  // namespace cutloom
