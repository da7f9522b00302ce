// FileWindow: a range of an open file read as a device of its own (the Drive upload's chunks).

#include "app/publish/file_window.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

QByteArray pattern(qint64 size) { return bytePattern(size, 131); }

std::shared_ptr<QFile> openFile(const QString& path) {
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) qFatal("cannot open %s", qPrintable(path));
    return file;
}

}  // namespace

class TestFileWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { dir_ = std::make_unique<TempDir>(); }

    void readsItsRangeOnly_data();
    void readsItsRangeOnly();
    void seekStaysInsideTheWindow();
    void windowsShareOneFile();
    void shorterFileIsAnErrorNotMissingBytes();

private:
    std::unique_ptr<TempDir> dir_;
};

// The file holds 10,000 bytes; each row reads one window whole, in pieces of `piece` bytes.
void TestFileWindow::readsItsRangeOnly_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("piece");
    QTest::newRow("from the start") << qint64(0) << qint64(4096) << qint64(1000);
    QTest::newRow("inside, odd offset") << qint64(1234) << qint64(5555) << qint64(4096);
    QTest::newRow("up to the file's end") << qint64(7000) << qint64(3000) << qint64(3000);
    QTest::newRow("reads larger than the window") << qint64(9000) << qint64(17) << qint64(65536);
    QTest::newRow("empty") << qint64(500) << qint64(0) << qint64(100);
}

void TestFileWindow::readsItsRangeOnly() {
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(qint64, piece);
    const QByteArray bytes = pattern(10000);
    FileWindow window(openFile(dir_->writeFile(QStringLiteral("a.bin"), bytes)), offset, length);
    QVERIFY(window.isOpen());
    QVERIFY(!window.isSequential());
    QCOMPARE(window.size(), length);
    QCOMPARE(window.bytesAvailable(), length);
    QByteArray got;
    while (!window.atEnd()) {
        const QByteArray next = window.read(piece);
        QVERIFY2(!next.isEmpty(), "a read inside the window gave nothing");
        got += next;
    }
    QCOMPARE(got, bytes.mid(offset, length));
    QCOMPARE(window.pos(), length);
    // Past the end: nothing, and not an error.
    char byte = 0;
    QCOMPARE(window.read(&byte, 1), qint64(0));
}

// Qt resets an upload's device to send it again on a new connection: seek(0) must start over, and
// no position outside [0, length] is accepted.
void TestFileWindow::seekStaysInsideTheWindow() {
    const QByteArray bytes = pattern(10000);
    FileWindow window(openFile(dir_->writeFile(QStringLiteral("a.bin"), bytes)), 2000, 3000);
    QCOMPARE(window.read(100), bytes.mid(2000, 100));
    QVERIFY(window.seek(2990));
    QCOMPARE(window.readAll(), bytes.mid(4990, 10));
    QVERIFY(window.atEnd());
    QVERIFY(window.reset());
    QCOMPARE(window.pos(), qint64(0));
    QCOMPARE(window.readAll(), bytes.mid(2000, 3000));
    QVERIFY(window.seek(3000));
    QVERIFY(window.atEnd());
    QVERIFY(!window.seek(3001));
    QVERIFY(!window.seek(-1));
    QCOMPARE(window.pos(), qint64(3000));
    QVERIFY(window.write("x", 1) < 0);
}

// Two windows and the file's own user read in turns: each read lands at its own position.
void TestFileWindow::windowsShareOneFile() {
    const QByteArray bytes = pattern(10000);
    const auto file = openFile(dir_->writeFile(QStringLiteral("a.bin"), bytes));
    FileWindow first(file, 0, 5000);
    FileWindow second(file, 5000, 5000);
    QByteArray a, b;
    for (int i = 0; i < 5; ++i) {
        a += first.read(1000);
        b += second.read(1000);
        QVERIFY(file->seek(9999));
        QCOMPARE(file->read(1), bytes.right(1));
    }
    QCOMPARE(a, bytes.left(5000));
    QCOMPARE(b, bytes.mid(5000));
}

// A file cut short under the window (or a window past the file's end) ends the read with an error:
// the request fails rather than sending fewer bytes than its Content-Length announced.
void TestFileWindow::shorterFileIsAnErrorNotMissingBytes() {
    const QByteArray bytes = pattern(10000);
    const QString path = dir_->writeFile(QStringLiteral("a.bin"), bytes);
    FileWindow window(openFile(path), 6000, 4000);
    QCOMPARE(window.read(1000), bytes.mid(6000, 1000));
    QVERIFY(QFile::resize(path, 8000));
    QCOMPARE(window.read(4000), bytes.mid(7000, 1000));
    char byte = 0;
    QCOMPARE(window.read(&byte, 1), qint64(-1));
    QCOMPARE(window.errorString(), QStringLiteral("the file got shorter during the upload"));

    // A closed file is no source either.
    const auto file = openFile(path);
    FileWindow closed(file, 0, 100);
    file->close();
    QCOMPARE(closed.read(&byte, 1), qint64(-1));
}

CUTLOOM_TEST_MAIN(TestFileWindow)
#include "tst_file_window.moc"
