#pragma once
// AutoTranscribeToggle: the switch of the `auto_transcribe` setting with the state of the chosen
// whisper model (installed with its name, or not installed). The full form is a card: a subtitles
// glyph, the title, a line with the model's state and the switch. The compact form is one clickable
// row of a smaller switch and the title, the model's state as its tool tip; a click, Space or Enter
// on the row stores the opposite of the current value. Either stores "true" or "false" under
// `auto_transcribe` through the shell's settings. UI thread only; reads the model folders' state (a
// few file look-ups) when the settings or the job queue change, so a model download that finishes
// shows at once.

#include "app/core/provider_container.h"

#include <QAbstractButton>
#include <QColor>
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
    AutoTranscribeToggle(ProviderContainer& container, bool compact, QWidget* parent = nullptr);

    bool isCompact() const { return compact_; }
    bool isOn() const;
    // The text of the model's state now shown (the compact form's tool tip).
    QString modelLine() const;
    ToggleSwitch* toggleSwitch() const { return switch_; }
    // The full form's looks: the icon in the accent while on, dimmed while off; the model's state in
    // green when a model is installed, else orange.
    QColor iconColour() const { return iconColour_; }
    QColor statusColour() const { return statusColour_; }
    QLabel* iconLabel() const { return icon_; }
    // Stores the new state (the switch follows the stored value).
    void setOn(bool on);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFull();
    void buildCompact();
    void refresh();
    bool compact_;
    bool pressed_ = false;
    std::shared_ptr<ShellSettings> settings_;
    std::shared_ptr<WhisperModelStore> models_;
    QLabel* title_;
    QLabel* model_;
    ToggleSwitch* switch_;
    QLabel* icon_ = nullptr;
    QColor iconColour_;
    QColor statusColour_;
};

}  // namespace cutloom
