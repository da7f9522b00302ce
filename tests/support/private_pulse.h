#pragma once
// A PulseAudio server of the test's own: a private runtime folder, a null sink "s" and a source
// "mic" that hears what is played into "s" (a fake microphone). While it runs, PULSE_SERVER and
// XDG_RUNTIME_DIR point this process and its children (FFmpeg) at it; stop() ends it and leaves
// PULSE_SERVER pointing at a socket that no longer answers (no sound server).

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace cutloom::test {

class PrivatePulse {
public:
    PrivatePulse();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // Starts the server and waits until FFmpeg lists its sources; false (with the reason) when it
    // does not come up.
    bool start(QString* error = nullptr);
    void stop();
    bool running() const;
    // Plays a sine tone of `hz` into the sink for `seconds`, in real time, from a child FFmpeg
    // that ends by itself (stopPlaying ends it earlier).
    bool playTone(int hz, double seconds);
    void stopPlaying();
    const QString& socketPath() const { return socket_; }

private:
    QTemporaryDir dir_;
    QString socket_;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> player_;
};

}  // namespace cutloom::test
