/*
 * Edits one caption style without knowing where it is stored. Controls pass a single change to
 * report(), which applies it to a copy of style_ and calls the host's callback; style_ itself
 * changes only when the host answers through setStyle, which then refreshes the widgets. The font
 * list merges fixed system families, the font library and the current family, and its row is
 * rebuilt only when that list changes. Importing a font is a chain of futures: pick a file, save
 * it in the library, then report the new family like any other change.
 */
#include "app/editor/panels/captions/text_style_controls.h"

#include "app/captions/font_library.h"
#include "app/core/checked_number.h"
#include "app/editor/panels/color_field.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/player/player_view.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// Built once on first use and handed out by reference; callers that add to it take a copy first.
const QStringList& systemFamilies() {
    static const QStringList families{
        QStringLiteral("Arial"),   QStringLiteral("Arial Black"),  QStringLiteral("Impact"),      QStringLiteral("Georgia"),
        QStringLiteral("Verdana"), QStringLiteral("Trebuchet MS"), QStringLiteral("Courier New"),
    };
    return families;
}

// A case-sensitive comparison without locale rules, so the order is the same in any interface
// language. Capitals come before small letters: "Zeta" sorts ahead of "alpha".
QStringList sortedByCodeUnits(QStringList list) {
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    return list;
}

// Rounds for the label only. A slider at 35.6 reads "36" but reports 35.6, so the stored value may
// carry a fraction the label does not show.
QString wholeNumber(double value) { return QString::number(saturatingInteger(value, Rounding::nearest)); }

constexpr int kToggleIcon = 18;

// The buttons are not made checkable: a click only reports the opposite of the stored value, and
// showToggle draws the state once the style comes back.
QToolButton* toggleButton(const QString& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(icon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kToggleIcon, kToggleIcon));
    button->setFixedSize(30, 30);
    // Lets the button take focus by click as well as by Tab.
    button->setFocusPolicy(Qt::StrongFocus);
    // Space presses the toggle, also inside the editor, whose Space otherwise plays.
    button->setProperty(kTakesSpaceKey, true);
    return button;
}

// Since the button has no checked state of its own, the state is carried by the icon colour, the
// background, the "on" property and the accessible description, which have to be set together.
void showToggle(QToolButton* button, const QString& icon, bool on) {
    button->setIcon(shellIcon(icon, on ? theme::accent : QColor(255, 255, 255, 0xCC)));
    button->setProperty("on", on);
    QColor tint = theme::accent;
    tint.setAlphaF(0.18);
    // HexArgb keeps the alpha of the tint in the colour name; the default form would drop it and
    // paint a solid background. An empty sheet removes the background again.
    button->setStyleSheet(on ? QStringLiteral("QToolButton { background: %1; border-radius: 6px; }").arg(tint.name(QColor::HexArgb))
                             : QString());
    button->setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
}

}  // namespace

// The order is the system families, then the loaded ones sorted, then the known but not loaded
// ones sorted, then the current family; add() skips empty names and repeats. With loaded {"B",
// "Arial"}, known {"B", "A"} and current "C", the seven system names are followed by B, A, C.
// "Arial" is not listed twice, and a style whose font is found nowhere still has an entry to
// select.
QStringList textStyleFontChoices(const QSet<QString>& loaded, const QStringList& known, const QString& current) {
    QStringList choices = systemFamilies();
    const auto add = [&](const QString& family) {
        if (!family.isEmpty() && !choices.contains(family)) choices.append(family);
    };
    for (const QString& family : sortedByCodeUnits(QStringList(loaded.begin(), loaded.end()))) add(family);
    QStringList notLoaded;
    for (const QString& family : known) {
        if (!loaded.contains(family)) notLoaded.append(family);
    }
    for (const QString& family : sortedByCodeUnits(notLoaded)) add(family);
    add(current);
    return choices;
}

QStringList textStyleFontChoices(const FontLibrary* library, const QString& current) {
    // Without a library the list is the system families plus the current one.
    if (library == nullptr) return textStyleFontChoices(QSet<QString>(), QStringList(), current);
    // Every family of the library is registered with the text engine when it is listed.
    const QStringList known = library->families().keys();
    // The same names go in as loaded and as known, so the not-loaded group stays empty and the
    // library's families form one sorted run.
    return textStyleFontChoices(QSet<QString>(known.begin(), known.end()), known, current);
}

TextStyleControls::TextStyleControls(const CaptionStyle& style, Change onChange, Services services, QWidget* parent)
    : QWidget(parent), style_(style), onChange_(std::move(onChange)), services_(std::move(services)) {
    setObjectName(QStringLiteral("textStyleControls"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The font row: the family choice and the import button.
    auto* fontBox = new QWidget(this);
    fontLine_ = new QHBoxLayout(fontBox);
    fontLine_->setContentsMargins(0, 0, 0, 0);
    fontLine_->setSpacing(4);
    import_ = new QToolButton(fontBox);
    import_->setObjectName(QStringLiteral("importFont"));
    import_->setAutoRaise(true);
    import_->setIcon(shellIcon(QStringLiteral("font_download")));
    import_->setIconSize(QSize(kToggleIcon, kToggleIcon));
    import_->setFixedSize(30, 30);
    import_->setFocusPolicy(Qt::StrongFocus);
    import_->setToolTip(l10n->importFont());
    import_->setAccessibleName(l10n->importFont());
    QPointer<TextStyleControls> self(this);
    connect(import_, &QToolButton::clicked, this, [self] {
        if (self) self->importFont();
    });
    fontLine_->addWidget(import_);
    // Called after the import button is in the line: the choice is inserted in front of it, and
    // the tab order is set against it.
    buildFontChoice();
    auto* fontRow = new LabeledControlRow(l10n->fontLabel(), fontBox, nullptr, this);

    size_ = new LabeledSlider(l10n->sizeLabel(), style_.size, 24, 180,
                              [self](double v) {
                                  if (self) self->report({.size = v}, QStringLiteral("size"));
                              },
                              wholeNumber, std::nullopt, this);
    size_->setObjectName(QStringLiteral("styleSize"));

    auto* toggles = new QWidget(this);
    auto* toggleLine = new QHBoxLayout(toggles);
    toggleLine->setContentsMargins(0, 0, 0, 0);
    toggleLine->setSpacing(4);
    bold_ = toggleButton(QStringLiteral("format_bold"), toggles);
    italic_ = toggleButton(QStringLiteral("format_italic"), toggles);
    upper_ = toggleButton(QStringLiteral("text_fields"), toggles);
    bold_->setToolTip(l10n->boldLabel());
    italic_->setToolTip(l10n->italicLabel());
    upper_->setToolTip(l10n->caps());
    bold_->setAccessibleName(l10n->boldLabel());
    italic_->setAccessibleName(l10n->italicLabel());
    upper_->setAccessibleName(l10n->caps());
    // The new value is the opposite of style_, not of the button's look, so it follows what the
    // host last set.
    connect(bold_, &QToolButton::clicked, this, [self] {
        if (self) self->report({.bold = !self->style_.bold}, QStringLiteral("bold"));
    });
    connect(italic_, &QToolButton::clicked, this, [self] {
        if (self) self->report({.italic = !self->style_.italic}, QStringLiteral("italic"));
    });
    connect(upper_, &QToolButton::clicked, this, [self] {
        if (self) self->report({.upperCase = !self->style_.upperCase}, QStringLiteral("upper"));
    });
    toggleLine->addWidget(bold_);
    toggleLine->addWidget(italic_);
    toggleLine->addWidget(upper_);
    toggleLine->addStretch(1);
    auto* styleRow = new LabeledControlRow(l10n->styleLabel(), toggles, nullptr, this);
    showToggles();

    column->addWidget(new InspectorSection(l10n->text(), {fontRow, size_, styleRow}, {}, nullptr, true, QString(), this));

    // Makes the callback for a colour that must have a value. apply turns the colour into a change
    // of exactly one style field, and when the picker hands over no value the fallback takes its
    // place, so an empty pick for the text colour stores 0xFFFFFFFF.
    const auto colour = [self](quint32 fallback, auto apply, const QString& field) {
        return [self, fallback, apply, field](ColorValue value) {
            if (self) self->report(apply(value.value_or(fallback)), field);
        };
    };
    color_ = new ColorField(l10n->text(), style_.color,
                            colour(0xFFFFFFFF, [](quint32 c) { return CaptionStyle::Changes{.color = c}; }, QStringLiteral("color")),
                            false, this);
    highlight_ = new ColorField(
        l10n->highlightLabel(), style_.highlightColor,
        colour(0xFFFFD60A, [](quint32 c) { return CaptionStyle::Changes{.highlightColor = c}; }, QStringLiteral("hl")), false,
        this);
    outline_ = new ColorField(
        l10n->outlineLabel(), style_.outlineColor,
        colour(0xFF000000, [](quint32 c) { return CaptionStyle::Changes{.outlineColor = c}; }, QStringLiteral("outline")),
        false, this);
    // The box takes the optional value as it is, with no fallback, so a style can go without a box
    // colour.
    box_ = new ColorField(l10n->boxLabel(), style_.boxColor,
                          [self](ColorValue value) {
                              if (self) self->report({.boxColor = value}, QStringLiteral("box"));
                          },
                          true, this);
    outlineWidth_ = new LabeledSlider(l10n->outlineWidth(), style_.outlineWidth, 0, 20,
                                      [self](double v) {
                                          if (self) self->report({.outlineWidth = v}, QStringLiteral("outlineW"));
                                      },
                                      wholeNumber, std::nullopt, this);
    shadow_ = new LabeledSlider(l10n->shadowLabel(), style_.shadowDistance, 0, 12,
                                [self](double v) {
                                    if (self) self->report({.shadowDistance = v}, QStringLiteral("shadow"));
                                },
                                wholeNumber, std::nullopt, this);
    column->addWidget(new InspectorSection(l10n->colorOutline(), {color_, highlight_, outline_, box_, outlineWidth_, shadow_},
                                           {}, nullptr, true, QString(), this));
}

QStringList TextStyleControls::fontChoices() const {
    return textStyleFontChoices(services_.fonts.get(), style_.fontFamily);
}

// Used both for the first build and for refreshes. If the list is unchanged, only the selection
// moves; a new list, for instance after an import or when a style names a family not listed
// before, needs a new row.
void TextStyleControls::buildFontChoice() {
    const QStringList choices = fontChoices();
    if (font_ != nullptr && choices == shownChoices_) {
        font_->setCurrent(style_.fontFamily);
        return;
    }
    shownChoices_ = choices;
    QList<std::pair<QString, QString>> entries;
    for (const QString& family : choices) entries.append({family, family});
    QPointer<TextStyleControls> self(this);
    // Created without a parent; inserting it into the line below gives it one.
    auto* row = makeChoiceRow<QString>(QString(), style_.fontFamily, entries, [self](QString family) {
        if (self) self->report({.fontFamily = family}, QStringLiteral("font"));
    });
    row->setObjectName(QStringLiteral("fontChoice"));
    // Read before the old row is hidden, because hiding a focused widget takes its focus away and
    // the new row could not tell that it should get it.
    const bool focused = font_ != nullptr && font_->comboBox()->hasFocus();
    if (font_ != nullptr) {
        // Later: this may run under the old choice's own report.
        font_->hide();
        fontLine_->removeWidget(font_);
        font_->deleteLater();
    }
    font_ = row;
    fontLine_->insertWidget(0, row, 1);
    // The keyboard meets the choice before its import button, as the row reads.
    QWidget::setTabOrder(row->comboBox(), import_);
    if (focused) row->comboBox()->setFocus(Qt::OtherFocusReason);
}

void TextStyleControls::showToggles() {
    showToggle(bold_, QStringLiteral("format_bold"), style_.bold);
    showToggle(italic_, QStringLiteral("format_italic"), style_.italic);
    showToggle(upper_, QStringLiteral("text_fields"), style_.upperCase);
}

void TextStyleControls::setStyle(const CaptionStyle& style) {
    // An equal style ends here, so repeated refreshes do not reach the widgets or query the font
    // library again.
    if (style == style_) return;
    // Set before the widgets are refreshed, because buildFontChoice and showToggles read style_
    // and take no argument.
    style_ = style;
    buildFontChoice();
    size_->setValue(style_.size);
    showToggles();
    color_->setValue(style_.color);
    highlight_->setValue(style_.highlightColor);
    outline_->setValue(style_.outlineColor);
    box_->setValue(style_.boxColor);
    outlineWidth_->setValue(style_.outlineWidth);
    shadow_->setValue(style_.shadowDistance);
}

// Sends a full style, the current one with the given change, and leaves style_ alone. If the host
// does not store it, the next report starts again from the old style.
void TextStyleControls::report(const CaptionStyle::Changes& changes, const QString& field) {
    if (onChange_) onChange_(style_.copyWith(changes), field);
}

// The future finishes when the import is over, including when no picker is set or the user picks
// nothing. Choosing the family goes through report(), so the import itself does not touch the
// shown style.
QFuture<void> TextStyleControls::importFont() {
    if (!services_.pickFile) return QtFuture::makeReadyFuture();
    QPointer<TextStyleControls> self(this);
    const QString label = AppLocalizations::of(this)->fontLabel();
    // The first step runs with this widget as context, so it is dropped if the widget is destroyed
    // while the picker is open. As that step returns a future itself, unwrap() at the end makes
    // one future of the two.
    return services_.pickFile(label, {QStringLiteral("ttf"), QStringLiteral("otf")})
        .then(this, [self](const std::optional<QString>& picked) -> QFuture<void> {
            if (!self || !picked || !self->services_.fonts) return QtFuture::makeReadyFuture();
            // Carries the family name from save to the last step, because the notice runner passes
            // on only a bool. It is shared, so it outlives this function.
            auto family = std::make_shared<QString>();
            // A copy of the shared pointer keeps the library alive during the save even if the
            // controls are destroyed meanwhile.
            const std::shared_ptr<FontLibrary> fonts = self->services_.fonts;
            const QString source = *picked;
            const auto save = [fonts, source, family]() -> QFuture<void> {
                try {
                    *family = fonts->saveFont(source);
                } catch (...) {
                    // A failed save is turned into a failed future, so the notice runner gets the
                    // error through the future it was handed and not as a throw from the call.
                    return QtFuture::makeExceptionalFuture(std::current_exception());
                }
                return QtFuture::makeReadyFuture();
            };
            // Without a notice runner a finished save counts as true; a failed one skips the steps
            // after it and its error travels on in the returned future.
            QFuture<bool> done = self->services_.runWithErrorNotice ? self->services_.runWithErrorNotice(save)
                                                                    : save().then([] { return true; });
            return done.then(self.data(), [self, family](bool ok) {
                // Nothing is reported if the controls are gone, the save did not succeed or no
                // family name came back, so the style does not end up with an empty font.
                if (!self || !ok || family->isEmpty()) return;
                self->report({.fontFamily = *family}, QStringLiteral("font"));
            });
        })
        .unwrap();
}

void TextStyleControls::changeEvent(QEvent* event) {
    // The host builds the controls anew in a new language.
    QWidget::changeEvent(event);
}

}  // namespace cutloom
