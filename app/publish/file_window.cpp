/*
 * Serves reads of one slice of a shared open file, placing the file anew before each read because
 * its other users move it too.
 */
#include "app/publish/file_window.h"

#include <QFile>

namespace cutloom {

FileWindow::FileWindow(std::shared_ptr<QFile> file, qint64 offset, qint64 length, QObject* parent)
    : QIODevice(parent), file_(std::move(file)), offset_(qMax<qint64>(0, offset)), length_(qMax<qint64>(0, length)) {
    // Unbuffered: a read goes straight to the file, without a second copy in QIODevice's buffer.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

FileWindow::~FileWindow() = default;

bool FileWindow::seek(qint64 pos) {
    if (pos < 0 || pos > length_) return false;
    return QIODevice::seek(pos);
}

qint64 FileWindow::readData(char* data, qint64 maxSize) {
    // Unbuffered, pos() is where this read starts.
    const qint64 at = pos();
    // For a window of 10 bytes at offset 100, a read of 5 at position 8 wants min(5, 2) = 2 bytes,
    // the file's 108 and 109. At position 10 nothing is left, and 0 means the end.
    const qint64 wanted = qMin(maxSize, length_ - at);
    if (wanted <= 0) return 0;
    if (!file_ || !file_->isOpen() || !file_->seek(offset_ + at)) {
        setErrorString(file_ && file_->isOpen() ? file_->errorString() : QStringLiteral("the file is not open"));
        return -1;
    }
    const qint64 got = file_->read(data, wanted);
    if (got < 0) {
        setErrorString(file_->errorString());
        return -1;
    }
    // At least one byte was wanted, so nothing read means the file ends before the window does.
    if (got == 0) {
        setErrorString(QStringLiteral("the file got shorter during the upload"));
        return -1;
    }
    return got;
}

qint64 FileWindow::writeData(const char*, qint64) { return -1; }

}  // namespace cutloom
