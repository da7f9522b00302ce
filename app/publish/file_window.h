#pragma once
// A read-only, random-access window [offset, offset + length) over an open file, seen as a device of
// its own: position 0 is the file's byte `offset`, size() is `length`, and reads stop at the window's
// end. An upload chunk is sent straight from the file through it, so no chunk is ever copied into
// memory. Each read goes to the file at its own position, so several windows may share one file.
//
// The window keeps the file alive (shared) but never moves its position for anyone else's sake:
// other users of the file seek before they read, as the windows do. A file that got shorter than the
// window ends the read with an error (-1), never with bytes that are not there.

#include <QIODevice>
#include <memory>

class QFile;

namespace cutloom {

class FileWindow : public QIODevice {
public:
    // `file` must be open for reading. The window opens itself (ReadOnly | Unbuffered) when made; an
    // offset or length below zero is taken as zero.
    FileWindow(std::shared_ptr<QFile> file, qint64 offset, qint64 length, QObject* parent = nullptr);
    ~FileWindow() override;

    qint64 offset() const { return offset_; }
    qint64 size() const override { return length_; }
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    std::shared_ptr<QFile> file_;
    qint64 offset_;
    qint64 length_;
};

}  // namespace cutloom
