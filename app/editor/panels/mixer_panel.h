#pragma once
// The audio mixer under the editor's preview: one channel strip for the main track (its fader is
// the volume of the source clips' own sound) and one for each audio or video track of the reel, in
// list order, in a horizontally scrolling row under a header with the mixer's title and an
// information icon.
//
// A strip (84 px wide): the label, the volume fader (0..2, upright) beside a level meter, the gain
// readout "formatGainDb(gain) dB", the pan slider (-1..1) and its readout, and the mute and solo
// toggles. Every change is an edit through the controller: the faders with "mixer-vol-main" /
// "mixer-vol-<track id>", the pan with "mixer-pan-<track id>" (rounded to two decimals); mute,
// solo and the pan reset (a double click on the pan slider) commit without a key. While a slider
// is held down its key is the controller's active gesture key, so one drag is one undo step
// however slowly it goes (quick keyboard steps coalesce by the controller's 800 ms rule).
//
// The panel keeps no copy of the document: it reads the tracks from the controller when the edit
// changes and updates the strips in place (a strip that is being dragged keeps its slider). UI
// thread only.

#include "app/editor/preview/stereo_level.h"
#include "app/model/reel_document.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSlider;
class QToolButton;

namespace cutloom {

class EditorController;
class LevelMeter;

// "-∞" at or below 0.001, else 20·log10(g) with one decimal and "+" in front when it is ≥ 0.
QString formatGainDb(double gain);
// "C", "L<n>" or "R<n>" of n = round(pan × 100) (halves away from zero).
QString formatPanLabel(double pan);

class MixerChannelStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 84;
    // Slider steps per unit of gain and of pan.
    static constexpr int kSteps = 1000;

    struct Config {
        QString label;
        TimelineTrack track;
        double gain = 1;
        StereoLevel level;
        std::function<void(double gain)> onVolume;
        std::function<void(const TimelineTrack& track, const std::optional<QString>& key)> onTrackChanged;
        // Called with the fader's or the pan's coalescing key while it is held down, none on release.
        std::function<void(const std::optional<QString>& gestureKey)> onGesture;
        QString key;  // "mix-" + track id
    };

    explicit MixerChannelStrip(Config config, QWidget* parent = nullptr);
    // New values for the same channel; the controls take them without calling back.
    void setConfig(Config config);
    const Config& config() const { return config_; }
    void setLevel(const StereoLevel& level);

    QLabel* label() const { return label_; }
    QSlider* fader() const { return fader_; }
    QSlider* panSlider() const { return pan_; }
    QLabel* gainReadout() const { return gainText_; }
    QLabel* panReadout() const { return panText_; }
    QToolButton* muteButton() const { return mute_; }
    QToolButton* soloButton() const { return solo_; }
    LevelMeter* meter() const { return meter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const Config& config);
    void retranslate();
    void onFaderMoved(int value);
    // The commit key of the fader: "mixer-vol-main" or "mixer-vol-" + track id.
    QString volumeKey() const;
    void onPanMoved(int value);

    Config config_;
    QLabel* label_ = nullptr;
    QSlider* fader_ = nullptr;
    LevelMeter* meter_ = nullptr;
    QLabel* gainText_ = nullptr;
    QSlider* pan_ = nullptr;
    QLabel* panText_ = nullptr;
    QToolButton* mute_ = nullptr;
    QToolButton* solo_ = nullptr;
};

class MixerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 220;

    // `levels`: track id -> level, the main track's under "__main__".
    explicit MixerPanel(EditorController* controller, QHash<QString, StereoLevel> levels = {},
                        QWidget* parent = nullptr);

    void setLevels(const StereoLevel& master, const QHash<QString, StereoLevel>& channels);
    void setLevels(QHash<QString, StereoLevel> levels);
    // Rebuilds the strips from the controller's document (the controller's changes call it).
    void refresh();

    const std::vector<MixerChannelStrip*>& strips() const { return strips_; }
    QLabel* title() const { return title_; }
    QLabel* infoIcon() const { return info_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<MixerChannelStrip::Config> channelConfigs() const;
    void retranslate();

    QPointer<EditorController> controller_;
    QHash<QString, StereoLevel> levels_;
    QLabel* title_ = nullptr;
    QLabel* info_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    std::vector<MixerChannelStrip*> strips_;
};

}  // namespace cutloom
