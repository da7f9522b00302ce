#pragma once
// The voice-over recorder: a modal dialog over a MicRecorder that records a take from the
// microphone into the audio library's folder ("rec_" + milliseconds + ".wav", never over an earlier
// take), probes it on stop and adds it to the library as a "voiceOver" entry, then closes with that
// entry. Cancel (also Escape or closing the window) stops FFmpeg and deletes the take; a failure
// stays on the dialog as plain text, and record can be pressed again. UI thread only.

#include "app/data/rows.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace cutloom {

class MicRecorder;
class ProviderContainer;

class MicRecorderDialog : public QDialog {
    Q_OBJECT
public:
    struct Services {
        // The recorder, made when the dialog first records.
        std::function<std::unique_ptr<MicRecorder>()> makeRecorder;
        // The audio library's folder, where takes are written.
        QString folder;
        // Milliseconds since 1970 (the take's name).
        std::function<qint64()> nowMs;
        // The probed duration of a take.
        std::function<QFuture<qint64>(const QString& path)> probeDurationMs;
        // Adds the take to the library as a "voiceOver" entry with this duration and title.
        std::function<QFuture<AudioLibraryRow>(qint64 durationMs, const QString& path, const QString& title)> addEntry;
    };

    // The application's: FFmpeg of the tool locator, the audio library's folder, ffprobe and the
    // audio_library table.
    static Services applicationServices(ProviderContainer& container);

    explicit MicRecorderDialog(Services services, QWidget* parent = nullptr);
    ~MicRecorderDialog() override;

    // Opens the dialog window-modal over the context; the new entry when it closes after a take,
    // none when cancelled.
    static QFuture<std::optional<AudioLibraryRow>> ask(QWidget* context, Services services);

    // The record button: starts a take.
    QFuture<void> startRecording();
    // The stop button: ends the take, adds it to the library and closes with it.
    QFuture<void> stopRecording();
    // The cancel button: stops and deletes the take, then closes with nothing.
    QFuture<void> cancelRecording();

    bool isBusy() const { return busy_; }
    bool isRecording() const;
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<QString>& recordingPath() const { return path_; }
    const std::optional<AudioLibraryRow>& result() const { return result_; }
    MicRecorder* recorder() const { return recorder_.get(); }

    // The parts (tests, screenshots).
    QPushButton* recordButton() const { return record_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QProgressBar* progressBar() const { return progress_; }

public Q_SLOTS:
    // Escape and the window's close: the same as cancel.
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void setBusy(bool busy);
    void showError(const std::optional<QString>& text);
    MicRecorder& ensureRecorder();

    Services services_;
    std::unique_ptr<MicRecorder> recorder_;
    std::optional<QString> path_;
    std::optional<QString> error_;
    std::optional<AudioLibraryRow> result_;
    bool busy_ = false;
    bool closing_ = false;
    QTimer ticker_;
    QLabel* icon_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* hint_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace cutloom
