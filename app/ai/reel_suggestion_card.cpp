/*
 * Builds the card that presents one reel suggestion and a tile that shows a text with a copy
 * button; both paint the same raised surface. The constructors lay out the widgets and set the
 * texts that belong to the content. Interface texts come from refreshTexts, which runs at the end
 * of construction, on each show and on a language change. Whether the card has a pick action
 * decides both what its two main buttons do and how they are labelled.
 */
#include "app/ai/reel_suggestion_card.h"

#include "app/core/timecode.h"
#include "app/l10n/localizations.h"
#include "app/ui/flow_layout.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

QString rangeText(const TimeSpan& span) {
    return formatTimeLabel(span.startMs, false) + QStringLiteral("–") + formatTimeLabel(span.endMs, false);
}

// An elevated card: a lighter surface with a soft shadow under it.
void paintElevatedCard(QWidget* widget) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The margins leave room for the shadow inside the widget. At a height of 100 the card covers
    // 1 to 97 and the shadow, moved down by 2, covers 3 to 99. The shadow is drawn first so that
    // the card hides all but its lower edge.
    const QRectF card = QRectF(widget->rect()).adjusted(1, 1, -1, -3);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(card.translated(0, 2), 12, 12);
    p.setBrush(theme::surfaceHigh);
    p.drawRoundedRect(card, 12, 12);
}

// Leaves the button without text, since refreshTexts sets it in the current language. Each button
// made here needs a line there.
QPushButton* textButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

// Adds up playing time, not covered source time: a hook of 3000 ms with clips of 10000 and 12000
// ms gives 25000, even if the hook is also part of a clip.
qint64 suggestionTotalMs(const ReelSuggestion& suggestion) {
    qint64 total = suggestion.hook.lengthMs();
    for (const TimeSpan& clip : suggestion.clips) {
        total += clip.lengthMs();
    }
    return total;
}

// Scores of 75 and more are green, 50 to 74 orange. Below that the colour returned is invalid, so
// callers must check isValid and choose their own, as the card does with its neutral tag colour.
QColor suggestionScoreColour(int score) {
    if (score >= 75) {
        return theme::green;
    }
    if (score >= 50) {
        return theme::orange;
    }
    return QColor();
}

const QColor& ReelSuggestionCard::neutralTagColour() {
    // White at about 70% opacity (0xB3 of 0xFF). The local static is created on first use and
    // lives on, so the returned reference stays valid.
    static const QColor neutral(0xFF, 0xFF, 0xFF, 0xB3);
    return neutral;
}

// Packs the single callbacks into the actions struct and delegates. The braces fill its fields by
// position, and several callbacks share one type, so a changed field order there could swap
// actions without a compile error.
ReelSuggestionCard::ReelSuggestionCard(ReelSuggestion suggestion, std::optional<QString> sourceLine,
                                       std::function<void()> play, std::function<void(bool replace)> pick,
                                       std::function<void()> save, std::function<void()> saveAndOpen,
                                       std::function<void()> dismiss, QWidget* parent)
    : ReelSuggestionCard(std::move(suggestion), std::move(sourceLine),
                         ReelSuggestionCardActions{std::move(play), std::move(pick), std::move(save),
                                                   std::move(saveAndOpen), std::move(dismiss)},
                         parent) {}

// Both suggestion and actions are moved into members first, so the body must read suggestion_ and
// actions_; the parameters no longer hold the content.
ReelSuggestionCard::ReelSuggestionCard(ReelSuggestion suggestion, std::optional<QString> sourceLine,
                                       ReelSuggestionCardActions actions, QWidget* parent)
    : QWidget(parent), suggestion_(std::move(suggestion)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("reelSuggestionCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    title_ = new DirectionLabel(this);
    title_->setText(suggestion_.title);
    title_->setObjectName(QStringLiteral("suggestionTitle"));
    // Plain text keeps a title with characters such as angle brackets from being interpreted as
    // rich text. The other labels with content from the suggestion do the same.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    head->addWidget(title_, 1);
    const QColor scoreColour = suggestionScoreColour(suggestion_.viralScore);
    // Created with an empty label because the wording of the score is translated; refreshTexts
    // fills it in. The length chip beside it holds only a time and is set once.
    score_ = new TagChip(QString(), scoreColour.isValid() ? scoreColour : neutralTagColour(), QIcon(), this);
    score_->setObjectName(QStringLiteral("scoreTag"));
    head->addWidget(score_, 0, Qt::AlignTop);
    head->addSpacing(6);
    length_ = new TagChip(formatTimeLabel(suggestionTotalMs(suggestion_), false), neutralTagColour(), QIcon(), this);
    length_->setObjectName(QStringLiteral("lengthTag"));
    head->addWidget(length_, 0, Qt::AlignTop);
    column->addLayout(head);

    if (sourceLine) {
        source_ = new LineClampLabel(*sourceLine, 2, this);
        source_->setObjectName(QStringLiteral("suggestionSource"));
        source_->setProperty("role", QStringLiteral("secondary"));
        column->addWidget(source_);
    }
    // A hook text of nothing but spaces gets no label, which would otherwise show an empty pair of
    // quotation marks.
    if (!suggestion_.hookText.trimmed().isEmpty()) {
        hookText_ = new DirectionLabel(this);
        hookText_->setText(QStringLiteral("“") + suggestion_.hookText + QStringLiteral("”"));
        hookText_->setObjectName(QStringLiteral("suggestionHookText"));
        hookText_->setTextFormat(Qt::PlainText);
        hookText_->setWordWrap(true);
        QFont italic = hookText_->font();
        italic.setItalic(true);
        hookText_->setFont(italic);
        hookText_->setStyleSheet(QStringLiteral("font-style: italic;"));
        column->addWidget(hookText_);
    }

    auto* tags = new QWidget(this);
    auto* flow = new FlowLayout(6);
    flow->setContentsMargins(0, 0, 0, 0);
    tags->setLayout(flow);
    auto* hookTag = new TagChip(QStringLiteral("HOOK ") + rangeText(suggestion_.hook), theme::amber, QIcon(), tags);
    flow->addWidget(hookTag);
    // ranges_ keeps the order of the reel: the hook's tag at index 0, then the clips. Three clips
    // give four entries, with CLIP 1 at index 1.
    ranges_.append(hookTag);
    int number = 0;
    for (const TimeSpan& clip : suggestion_.clips) {
        auto* clipTag = new TagChip(QStringLiteral("CLIP %1 ").arg(++number) + rangeText(clip), theme::blue, QIcon(), tags);
        flow->addWidget(clipTag);
        ranges_.append(clipTag);
    }
    column->addWidget(tags);

    reason_ = new DirectionLabel(this);
    reason_->setText(suggestion_.reason);
    reason_->setObjectName(QStringLiteral("suggestionReason"));
    reason_->setTextFormat(Qt::PlainText);
    reason_->setWordWrap(true);
    // Unlike the source line and the hook text, this label is created even without content and
    // merely hidden, so that an empty reason takes no space in the column.
    reason_->setVisible(!suggestion_.reason.isEmpty());
    column->addWidget(reason_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    play_ = textButton(QStringLiteral("suggestionPlay"), this);
    play_->setIcon(shellIcon(QStringLiteral("play_arrow"), QColor(0xFF, 0x7A, 0x93)));
    connect(play_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an action that was not supplied makes the
        // click do nothing.
        if (actions_.play) actions_.play();
    });
    buttons->addWidget(play_);
    buttons->addStretch(1);
    dismiss_ = textButton(QStringLiteral("suggestionDismiss"), this);
    connect(dismiss_, &QPushButton::clicked, this, [this] {
        if (actions_.dismiss) actions_.dismiss();
    });
    buttons->addWidget(dismiss_);
    secondary_ = textButton(QStringLiteral("suggestionSecondary"), this);
    primary_ = new QPushButton(this);
    primary_->setObjectName(QStringLiteral("suggestionPrimary"));
    primary_->setProperty("role", QStringLiteral("filled"));
    primary_->setCursor(Qt::PointingHandCursor);
    primary_->setFocusPolicy(Qt::StrongFocus);
    // With a pick action, the secondary button adds the suggestion (false) and the primary one
    // replaces the segments (true). Without it they save and open, or just save. refreshTexts
    // tests the same condition for the labels, so the two must change together. pick is called
    // unchecked because this branch is entered only when it is set.
    if (actions_.pick) {
        connect(secondary_, &QPushButton::clicked, this, [this] { actions_.pick(false); });
        connect(primary_, &QPushButton::clicked, this, [this] { actions_.pick(true); });
    } else {
        connect(secondary_, &QPushButton::clicked, this, [this] {
            if (actions_.saveAndOpen) actions_.saveAndOpen();
        });
        connect(primary_, &QPushButton::clicked, this, [this] {
            if (actions_.save) actions_.save();
        });
    }
    buttons->addWidget(secondary_);
    buttons->addWidget(primary_);
    column->addLayout(buttons);

    // Has to come last: refreshTexts writes to the score chip and all four buttons, which must
    // exist by then.
    refreshTexts();
}

void ReelSuggestionCard::refreshTexts() {
    const auto l10n = AppLocalizations::of(this);
    score_->setLabel(l10n->score(suggestion_.viralScore));
    play_->setText(buttonText(l10n->preview()));
    dismiss_->setText(buttonText(l10n->reject()));
    if (actions_.pick) {
        secondary_->setText(buttonText(l10n->addToReel()));
        primary_->setText(buttonText(l10n->replaceSegments()));
    } else {
        secondary_->setText(buttonText(l10n->saveAndOpen()));
        primary_->setText(buttonText(l10n->saveAction()));
    }
}

void ReelSuggestionCard::paintEvent(QPaintEvent*) { paintElevatedCard(this); }

// Looks the texts up again before the card appears, so one built earlier does not show texts from
// the time of its construction.
void ReelSuggestionCard::showEvent(QShowEvent* event) {
    refreshTexts();
    QWidget::showEvent(event);
}

void ReelSuggestionCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refreshTexts();
    }
    // Passed on for all events, language changes included, so QWidget still does its own handling
    // of style, font and similar changes.
    QWidget::changeEvent(event);
}

// The label serves twice, as the heading and in the message after copying. It comes from the
// caller already worded, so refreshTexts does not touch it.
CopyableTextTile::CopyableTextTile(const QString& label, const QString& text, QWidget* parent)
    : QWidget(parent), label_(label), text_(text) {
    setObjectName(QStringLiteral("copyableTextTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 12);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = new DirectionLabel(this);
    title->setText(label_);
    title->setObjectName(QStringLiteral("tileLabel"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(title);
    textLabel_ = new DirectionLabel(this);
    textLabel_->setText(text_);
    textLabel_->setObjectName(QStringLiteral("tileText"));
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setWordWrap(true);
    // Lets the user select and copy a part of the text, by mouse or keyboard, while the button
    // copies the whole.
    textLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textLabel_->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(textLabel_);
    row->addLayout(column, 1);
    copy_ = new QToolButton(this);
    copy_->setObjectName(QStringLiteral("copyText"));
    copy_->setIcon(shellIcon(QStringLiteral("content_copy"), QColor(255, 255, 255, 210)));
    copy_->setIconSize(QSize(18, 18));
    copy_->setAutoRaise(true);
    copy_->setFocusPolicy(Qt::StrongFocus);
    copy_->setCursor(Qt::PointingHandCursor);
    connect(copy_, &QToolButton::clicked, this, &CopyableTextTile::copy);
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    refreshTexts();
}

void CopyableTextTile::refreshTexts() {
    const auto l10n = AppLocalizations::of(this);
    copy_->setToolTip(l10n->copyAction());
    // The button shows only an icon, so the accessible name gives screen readers something to
    // announce.
    copy_->setAccessibleName(l10n->copyAction());
}

void CopyableTextTile::showEvent(QShowEvent* event) {
    refreshTexts();
    QWidget::showEvent(event);
}

void CopyableTextTile::copy() {
    // Takes the stored text, not the label's selection, so the whole text is copied whatever is
    // marked.
    QGuiApplication::clipboard()->setText(text_);
    showSnack(this, AppLocalizations::of(this)->itemCopied(label_));
}

void CopyableTextTile::paintEvent(QPaintEvent*) { paintElevatedCard(this); }

void CopyableTextTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refreshTexts();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
