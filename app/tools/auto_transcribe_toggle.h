#pragma once
// AutoTranscribeToggle: the switch of the `auto_transcribe` setting in its full card form: a
// subtitles glyph, the title, a line with the state of the chosen whisper model (installed with
// its name, or not installed) and the switch. Changing the switch stores "true" or "false" under
// `auto_transcribe` through the shell's settings. UI thread only; reads the model folders' state
// (a few file look-ups) when the settings or the job queue change.

#include "app/core/provider_container.h"

#include <QAbstractButton>
#include <QFrame>
#include <memory>

class QLabel;

namespace cutloom {

class ShellSettings;
class WhisperModelStore;

// A painted on/off switch.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(44, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class AutoTranscribeToggle : public QFrame {
    Q_OBJECT
public:
    explicit AutoTranscribeToggle(ProviderContainer& container, QWidget* parent = nullptr);

    bool isOn() const;
    // The text of the model line now shown.
    QString modelLine() const;
    // Stores the new state (the switch follows the stored value).
    void setOn(bool on);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    std::shared_ptr<ShellSettings> settings_;
    std::shared_ptr<WhisperModelStore> models_;
    QLabel* title_;
    QLabel* model_;
    ToggleSwitch* switch_;
};

}  // namespace cutloom
