#pragma once
// The inspector of the caption layer: the header with the on/off switch, the preset grid, word
// highlight and line animation, words per line and vertical position, the highlight keywords with
// the AI keyword action, the translation section, and the text style of the captions (and of the
// second line in bilingual mode). Every change commits a copy of the caption layer through
// commitFromDocument with a key starting "cap-"; the keyword action's result is one step without a
// key. Values are shown in place, the second style block included.
// UI thread only.

#include "app/editor/panels/routed_inspector.h"
#include "app/model/caption_track.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

namespace cutloom {

class CaptionPresetPicker;
class CaptionTranslationControls;
class ChoiceRow;
class InspectorSection;
class LabeledSlider;
class TextStyleControls;
class ToggleSwitch;

// The keywords of a submitted field: split at every ",", trimmed, lower-cased, empty parts dropped.
QStringList parseCaptionKeywords(const QString& text);

class CaptionsInspector : public RoutedInspector {
    Q_OBJECT
public:
    CaptionsInspector(const InspectorInputs& inputs, QWidget* parent = nullptr);

    bool updateShown(qint64 playheadMs, QSize canvas) override;
    InspectorHeader* header() const override { return header_; }

    // Asks the AI for highlight keywords of the reel's spoken words; reports through notices.
    void suggestKeywords();

    ToggleSwitch* onSwitch() const { return on_; }
    InspectorSection* presetSection() const { return presetSection_; }
    CaptionPresetPicker* presetPicker() const { return presets_; }
    ChoiceRow* highlightChoice() const { return highlight_; }
    ChoiceRow* animationChoice() const { return animation_; }
    LabeledSlider* wordsSlider() const { return words_; }
    LabeledSlider* positionSlider() const { return position_; }
    QLineEdit* keywordsField() const { return keywords_; }
    QPushButton* suggestButton() const { return suggest_; }
    CaptionTranslationControls* translationControls() const { return translation_; }
    TextStyleControls* styleControls() const { return style_; }
    // Null unless a bilingual translation is shown.
    TextStyleControls* translationStyleControls() const { return translationStyle_; }

private:
    CaptionTrack captions() const;
    void commit(const CaptionTrack& captions, const QString& field);
    void showKeywords(const QStringList& keywords, bool always = false);
    void showTranslationStyle(const CaptionTranslation& translation);

    InspectorInputs inputs_;
    InspectorHeader* header_ = nullptr;
    ToggleSwitch* on_ = nullptr;
    InspectorSection* presetSection_ = nullptr;
    CaptionPresetPicker* presets_ = nullptr;
    ChoiceRow* highlight_ = nullptr;
    ChoiceRow* animation_ = nullptr;
    LabeledSlider* words_ = nullptr;
    LabeledSlider* position_ = nullptr;
    QLineEdit* keywords_ = nullptr;
    QPushButton* suggest_ = nullptr;
    CaptionTranslationControls* translation_ = nullptr;
    TextStyleControls* style_ = nullptr;
    TextStyleControls* translationStyle_ = nullptr;
    QStringList shownKeywords_;
};

}  // namespace cutloom
