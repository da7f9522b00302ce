#pragma once
// The editor of one caption style, for captions, their translation line and text clips: the font
// (with the import of a font file), size, bold, italic and upper case, then the text, highlight,
// outline and box colours, the outline width and the shadow distance. Every change is reported once
// as the complete new style and a field name ("font", "size", "bold", "italic", "upper", "color",
// "hl", "outline", "box", "outlineW", "shadow"); the host commits. setStyle shows a new style in
// place, so a dragged slider or an open palette goes on.
//
// Fonts: the seven Windows families the documents use, then the library's loaded families and its
// known ones (each sorted by code units), then the current family when it is none of them. An
// imported font goes through the host's file dialog and the library's saveFont; its family is then
// applied. UI thread only.

#include "app/model/caption_track.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;
class QHBoxLayout;

namespace cutloom {

class ChoiceRow;
class ColorField;
class FontLibrary;
class LabeledSlider;

// The ordered choices: the seven system families, the loaded ones, the known ones not loaded, the
// current family last when it is not among them; every name once.
QStringList textStyleFontChoices(const QSet<QString>& loaded, const QStringList& known, const QString& current);
// The same from a library (none: the system families and the current one).
QStringList textStyleFontChoices(const FontLibrary* library, const QString& current);

class TextStyleControls : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const CaptionStyle& style, const QString& field)>;
    struct Services {
        std::shared_ptr<FontLibrary> fonts;
        // One file of the extensions under a label; none when cancelled.
        std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
    };

    TextStyleControls(const CaptionStyle& style, Change onChange, Services services, QWidget* parent = nullptr);

    void setStyle(const CaptionStyle& style);
    const CaptionStyle& style() const { return style_; }
    QStringList fontChoices() const;
    // Picks a .ttf/.otf file, imports it into the font library and applies its family. A cancelled
    // dialog, or controls gone meanwhile, change nothing; a failed import is an error notice.
    QFuture<void> importFont();

    ChoiceRow* fontChoice() const { return font_; }
    QToolButton* importButton() const { return import_; }
    LabeledSlider* sizeSlider() const { return size_; }
    QToolButton* boldButton() const { return bold_; }
    QToolButton* italicButton() const { return italic_; }
    QToolButton* upperButton() const { return upper_; }
    ColorField* colorField() const { return color_; }
    ColorField* highlightField() const { return highlight_; }
    ColorField* outlineField() const { return outline_; }
    ColorField* boxField() const { return box_; }
    LabeledSlider* outlineWidthSlider() const { return outlineWidth_; }
    LabeledSlider* shadowSlider() const { return shadow_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void report(const CaptionStyle::Changes& changes, const QString& field);
    void buildFontChoice();
    void showToggles();

    CaptionStyle style_;
    Change onChange_;
    Services services_;
    QStringList shownChoices_;
    QHBoxLayout* fontLine_ = nullptr;
    ChoiceRow* font_ = nullptr;
    QToolButton* import_ = nullptr;
    LabeledSlider* size_ = nullptr;
    QToolButton* bold_ = nullptr;
    QToolButton* italic_ = nullptr;
    QToolButton* upper_ = nullptr;
    ColorField* color_ = nullptr;
    ColorField* highlight_ = nullptr;
    ColorField* outline_ = nullptr;
    ColorField* box_ = nullptr;
    LabeledSlider* outlineWidth_ = nullptr;
    LabeledSlider* shadow_ = nullptr;
};

}  // namespace cutloom
