#pragma once
// The speech enhancement controls: a switch and an amount for the reel's speech clean-up (the mix's
// "sp"), a line saying whether the speech noise model is installed (looked at when the controls are
// made and after an import, not at every change of the mix), and a button that installs a
// picked .rnnn model in its place (the previous one stays when that fails). It reports every change
// as a whole new AudioMix; the host commits. UI thread only.

#include "app/model/color_grade.h"

#include <QFuture>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace cutloom {

class LabeledSlider;
class PanelHint;
class ToggleRow;

class AudioMixControls : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Where the model goes ("speech.rnnn" in the models folder's "rnnoise" folder).
        QString modelFile;
        // One file of the extensions under a label; none when cancelled.
        std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
        // Runs the action and shows its failure as an error notice; true on success.
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        // A plain notice (the model installed).
        std::function<void(const QString&)> notice;
    };

    AudioMixControls(AudioMix mix, std::function<void(AudioMix)> onChange, Services services, QWidget* parent = nullptr);

    void setMix(const AudioMix& mix);
    // Picks a model file and installs it; the future ends when the copy and its notice are done.
    QFuture<void> importModel();

    // Whether the model file was there when the controls were made or last imported into.
    bool modelInstalled() const { return installed_; }
    ToggleRow* enhanceSwitch() const { return switch_; }
    LabeledSlider* amountSlider() const { return amount_; }
    PanelHint* modelHint() const { return hint_; }
    QPushButton* importButton() const { return import_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void checkModel();

    AudioMix mix_;
    std::function<void(AudioMix)> onChange_;
    Services services_;
    ToggleRow* switch_ = nullptr;
    LabeledSlider* amount_ = nullptr;
    PanelHint* hint_ = nullptr;
    QPushButton* import_ = nullptr;
    bool installed_ = false;
};

}  // namespace cutloom
