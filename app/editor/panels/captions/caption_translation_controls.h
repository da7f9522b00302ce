#pragma once
// The translation section of the captions inspector: without a translation an explanation and the
// translate button (which opens the translation dialog); with one its summary, the mode and, in
// bilingual mode, the second line's preset, highlight and position, and the button that removes it. Every
// change is reported as a new caption layer with a short key ("tr-mode", "tr-preset", "tr-hl", "tr-y",
// "tr-remove"); the inspector commits it. The section follows the controller's document: values
// change in place, the rows are made anew only when their set changes. UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace cutloom {

class AppLocalizations;
class CaptionPresetPicker;
class ChoiceRow;
class EditorController;
class InspectorSection;
class LabeledSlider;
class PanelHint;
struct CaptionTrack;
struct CaptionTranslation;

// The shown name of a stored target language ("Hindi" → "हिन्दी"); other text as stored.
QString translationLanguageName(const QString& stored, const AppLocalizations& l10n);
// The translated segments of every source together.
qsizetype translatedSegmentCount(const CaptionTranslation& translation);

class CaptionTranslationControls : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const CaptionTrack& captions, const QString& key)>;

    CaptionTranslationControls(EditorController* controller, Change onChange, std::function<void()> openPanel,
                               QWidget* parent = nullptr);

    InspectorSection* section() const { return section_; }
    QPushButton* openButton() const { return open_; }
    PanelHint* summary() const { return summary_; }
    ChoiceRow* modeRow() const { return mode_; }
    ChoiceRow* highlightRow() const { return highlight_; }
    LabeledSlider* positionSlider() const { return position_; }
    // The second line's preset grid (bilingual mode only, key "tr-preset").
    CaptionPresetPicker* presetPicker() const { return presets_; }
    QPushButton* removeButton() const { return remove_; }

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow();
    void rebuild();
    void report(const CaptionTrack& captions, const QString& key);

    QPointer<EditorController> controller_;
    Change onChange_;
    std::function<void()> openPanel_;
    QString builtFor_;
    QString builtLanguage_;
    InspectorSection* section_ = nullptr;
    QPushButton* open_ = nullptr;
    PanelHint* summary_ = nullptr;
    ChoiceRow* mode_ = nullptr;
    ChoiceRow* highlight_ = nullptr;
    LabeledSlider* position_ = nullptr;
    CaptionPresetPicker* presets_ = nullptr;
    QPushButton* remove_ = nullptr;
};

}  // namespace cutloom
