// The microphone on Linux: reading FFmpeg's list of PulseAudio sources (a default microphone, a
// default monitor, monitors only, no server), the choice of the source, and the real FFmpeg's
// listing here (a machine without a sound server lists none and exits with 0).

#include "app/platform/microphone_input.h"
#include "tests/support/clip_generator.h"
#include "tests/support/test_environment.h"

#include <QProcess>

using namespace cutloom;
using namespace cutloom::test;

// Checks the path from FFmpeg's text listing to the microphone that gets recorded. Each data row
// holds a raw listing, the source names expected from it in order, and the expected choice, where
// an empty string means none. The parsed list feeds the chooser, so a parsing slip shows up before
// the choice is judged. The last test sends a real FFmpeg run through the same two functions.
class TestMicrophoneInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sources_data();
    void sources();
    void inputArguments();
    void realFfmpegWithoutServerListsNone();
};

void TestMicrophoneInput::sources_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("chosen");
    const QString head = QStringLiteral("Auto-detected sources for pulse:\n");
    // The description of "mic" mentions "s.monitor", yet it must be chosen: a monitor can't be
    // recognised by searching the whole line.
    QTest::newRow("default microphone")
        << head + "  s.monitor [Monitor of Null Output] (none)\n* mic [Remapped s.monitor] (none)\n"
        << QStringList{"s.monitor", "mic"} << "mic";
    // The default mark alone doesn't decide: the starred monitor is passed over for the unstarred
    // input below it.
    QTest::newRow("default is a monitor, a microphone after it")
        << head + "* alsa_output.pci.analog-stereo.monitor [Monitor of Built-in Audio] (none)\n"
                  "  alsa_input.pci.analog-stereo [Built-in Audio Analog Stereo] (none)\n"
        << QStringList{"alsa_output.pci.analog-stereo.monitor", "alsa_input.pci.analog-stereo"}
        << "alsa_input.pci.analog-stereo";
    QTest::newRow("monitors only") << head + "* s.monitor [Monitor of Null Output] (none)\n"
                                   << QStringList{"s.monitor"} << "";
    // The error line follows the header like an entry would, but must not become a source.
    QTest::newRow("no server") << head + "Cannot list sources: Generic error in an external library\n" << QStringList{}
                               << "";
    // The nested brackets and the carriage return must not leak into the name, which stays
    // "usb-mic".
    QTest::newRow("description with brackets and CRLF")
        << head + "* usb-mic [USB [Pro] Mic] (audio)\r\n" << QStringList{"usb-mic"} << "usb-mic";
}

void TestMicrophoneInput::sources() {
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QFETCH(QString, chosen);
    const QList<PulseSource> found = parsePulseSources(output);
    QStringList got;
    for (const PulseSource& s : found) got << s.name;
    QCOMPARE(got, names);
    const std::optional<QString> choice = chooseMicrophone(found);
    QCOMPARE(choice.value_or(QString()), chosen);
    // value_or above turns no choice into an empty string, so this tells it apart from a chosen
    // source with an empty name.
    QCOMPARE(choice.has_value(), !chosen.isEmpty());
}

void TestMicrophoneInput::inputArguments() {
    QCOMPARE(microphoneInputArgs("mic"), QStringList({"-f", "pulse", "-i", "mic"}));
    QCOMPARE(listMicrophoneSourcesArgs(), QStringList({"-hide_banner", "-sources", "pulse"}));
}

void TestMicrophoneInput::realFfmpegWithoutServerListsNone() {
    // This machine runs no sound server: FFmpeg says it cannot list, and that reads as no microphone.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Overrides any server of the desktop session, so the result doesn't depend on the machine. It
    // has to be set before start().
    env.insert("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    p.setProcessEnvironment(env);
    p.start(ffmpegPath(), listMicrophoneSourcesArgs());
    // Also false if FFmpeg could not be started, so the exit code below belongs to a real run.
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    // Both streams are joined, so the check holds whichever one carries the message.
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(parsePulseSources(out).isEmpty(), qPrintable(out));
    QVERIFY(!chooseMicrophone(parsePulseSources(out)));
}

CUTLOOM_TEST_MAIN(TestMicrophoneInput)
#include "tst_microphone_input.moc"
