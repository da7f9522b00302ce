#pragma once
// The video-encoder line of the set-up screen: whether the FFmpeg capability probe found a working
// H.264 encoder, and a way to run the probe again when it found none.

#include "app/model/enums.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace cutloom {

// The probe's result as the line reads it: whether a run is in progress, and the working encoders
// in probe order once a run has finished with a list (none before that, or after a failed run).
struct HardwareEncoderResult {
    bool running = false;
    std::optional<QList<VideoEncoder>> encoders;
    bool operator==(const HardwareEncoderResult&) const = default;
};

enum class EncoderLineState { probing, found, failed };

// Found: a non-empty list is known; probing: a run is in progress and no list is known; else failed.
EncoderLineState encoderLineState(const HardwareEncoderResult& result);

class FfmpegCapabilitiesView : public QWidget {
    Q_OBJECT
public:
    // `retry` runs the probe again (the owner invalidates the capability probe).
    FfmpegCapabilitiesView(const HardwareEncoderResult& result, std::function<void()> retry, QWidget* parent = nullptr);

    void setResult(const HardwareEncoderResult& result);
    EncoderLineState state() const { return encoderLineState(result_); }
    QString statusText() const;
    // What stands at the end of the line: "ready", "retry" or nothing.
    QString trailing() const;
    QPushButton* retryButton() const { return retry_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    HardwareEncoderResult result_;
    std::function<void()> onRetry_;
    QWidget* spinner_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* status_;
    QLabel* ready_;
    QPushButton* retry_;
};

}  // namespace cutloom
