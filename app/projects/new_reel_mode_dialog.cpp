/*
 * Two dialogs that each give one choice through a future: the way to make reels from an asset, and
 * whether several are made by AI or by hand. The first watches the asset's transcript query and
 * builds its rows again when a transcript appears or goes, since a row gets its callback and its
 * reason text when it is made. Choosing stores the choice and accepts; closing leaves it unset.
 * The entry functions create the dialog, hand openForAnswer a getter for the choice and then place
 * the focus.
 */
#include "app/projects/new_reel_mode_dialog.h"

#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/projects/dialog_answer.h"
#include "app/ui/action_prompt_card.h"
#include "app/ui/next_step_action.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_cards.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {
constexpr int kRowCount = 3;
// This order is shared with rowTexts in rebuildRows() and with rows_: index 1 is Way::manual in
// all three, so they must change together. The rows_ array is declared with its own literal 3.
const Way kRowWays[kRowCount] = {Way::ai, Way::manual, Way::whole};

// A way without a row gives the end position, 3, which row() turns into null.
int rowIndex(Way way) { return int(std::find(std::begin(kRowWays), std::end(kRowWays), way) - std::begin(kRowWays)); }

// The header's tile: the accent gradient with a white scissors icon.
class ScissorsTile : public QWidget {
public:
    explicit ScissorsTile(QWidget* parent)
        : QWidget(parent), icon_(shellIcon(QStringLiteral("content_cut"), Qt::white)) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(QRectF(rect())));
        p.drawRoundedRect(QRectF(rect()), 13, 13);
        // Centres the 22 px icon in the 44 px tile: (44 - 22) / 2 = 11.
        icon_.paint(&p, QRect(11, 11, 22, 22));
    }

private:
    QIcon icon_;
};
}  // namespace

// ---- NewReelModeDialog ----

NewReelModeDialog::NewReelModeDialog(ProviderContainer& container, MediaAsset asset, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      asset_(std::move(asset)),
      transcript_(transcriptByAssetProvider(container, asset_.id)) {
    // The transcript query above takes its id from asset_, as the parameter has been moved from by
    // then; asset_ must stay declared before transcript_.
    setObjectName(QStringLiteral("newReelModeDialog"));
    // Lets what is behind the window show at the corners, outside the rounded card that
    // paintEvent() draws.
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent) setLayoutDirection(parent->layoutDirection());
    // The dialog is 48 px narrower than the parent's window, held between 360 and 560: a 500 px
    // window gives 452, a 1200 px one 560 and a 380 px one 360. Without a parent, 560 + 48 - 48
    // gives the full 560.
    const int parentWidth = parent ? parent->window()->width() : kMaxWidth + 48;
    setFixedWidth(std::clamp(parentWidth - 48, 360, kMaxWidth));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new ScissorsTile(this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("modeDialogTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800;"));
    titles->addWidget(title_);
    subtitle_ = new ElidedLabel(this);
    subtitle_->setObjectName(QStringLiteral("modeDialogSubtitle"));
    subtitle_->setColour(theme::secondaryText);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("modeDialogClose"));
    close_->setIcon(shellIcon(QStringLiteral("close"), theme::secondaryText));
    close_->setIconSize(QSize(20, 20));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setFocusPolicy(Qt::StrongFocus);
    header->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    column->addLayout(header);
    column->addSpacing(20);
    rowsBox_ = new QVBoxLayout;
    rowsBox_->setSpacing(10);
    column->addLayout(rowsBox_);

    connect(transcript_.get(), &WatchedQueryBase::changed, this, [this] {
        // Compares with the state the rows were built for, so a change in the transcript's content
        // alone does not replace the rows.
        if (shownTranscript_ != hasTranscript()) rebuildRows();
    });
    // Also builds the rows for the first time, through rebuildRows().
    retranslate();
}

bool NewReelModeDialog::hasTranscript() const {
    // Two optionals are nested: the outer one is empty while the query has no value, the inner one
    // when that value holds no transcript. Both count as no transcript.
    return transcript_ && transcript_->value().has_value() && transcript_->value()->has_value();
}

NextStepAction* NewReelModeDialog::row(Way way) const {
    const int index = rowIndex(way);
    return index < kRowCount ? rows_[index] : nullptr;
}

void NewReelModeDialog::choose(Way way) {
    NextStepAction* chosen = row(way);
    // Checked here as well as in the rows, so a direct call cannot pick a way whose row is
    // disabled or missing.
    if (chosen == nullptr || !chosen->isEnabledCard()) return;
    choice_ = way;
    accept();
}

void NewReelModeDialog::rebuildRows() {
    const auto l10n = AppLocalizations::of(this);
    const bool transcribed = hasTranscript();
    shownTranscript_ = transcribed;
    // The focus stays in the rows when they are built again.
    bool hadFocus = false;
    for (NextStepAction*& old : rows_) {
        if (old == nullptr) continue;
        // Asked before the delete, because a destroyed row can no longer be found as the focus
        // widget. Deleting the row also takes it out of the layout.
        hadFocus = hadFocus || focusWidget() == old;
        delete old;
        old = nullptr;
    }
    struct RowText {
        const char* icon;
        QString title;
        QString subtitle;
        bool needsTranscript;
    };
    const RowText rowTexts[kRowCount] = {
        {"auto_awesome", l10n->aiPicksBestMoments(), l10n->geminiReadsTranscriptSuggests(), true},
        {"edit", l10n->pickFromTranscript(), l10n->markSentencesYouWant(), true},
        {"movie", l10n->editWholeVideo(), l10n->openFullVideoEditor(), false},
    };
    for (int i = 0; i < kRowCount; ++i) {
        const RowText& text = rowTexts[i];
        // Without a transcript only the last row, Way::whole, stays enabled.
        const bool enabled = transcribed || !text.needsTranscript;
        const Way way = kRowWays[i];
        std::function<void()> onTap;
        // A disabled row gets an empty callback here and the reason it is disabled below.
        if (enabled) onTap = [this, way] { choose(way); };
        auto* card = new NextStepAction(shellIcon(QString::fromLatin1(text.icon)), text.title, text.subtitle,
                                        enabled ? QString() : l10n->videoHasNoTranscript(), std::move(onTap),
                                        way == Way::ai, this);
        card->setObjectName(QStringLiteral("modeRow_%1").arg(enumName(way)));
        rowsBox_->addWidget(card);
        rows_[i] = card;
    }
    // Focus goes to the first enabled row if a row had it before, or if the visible dialog has it
    // on no child. If the transcript arrives while the whole-source row has the focus, it
    // therefore moves to the AI row. Focus on the close button is left alone.
    if (hadFocus || (isVisible() && (focusWidget() == nullptr || focusWidget() == this))) {
        for (NextStepAction* card : rows_) {
            if (card->isEnabledCard()) {
                card->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // Before the first show, measuring is left to showEvent().
    if (isVisible()) fitHeight();
}

void NewReelModeDialog::fitHeight() {
    QLayout* box = layout();
    if (box == nullptr) return;
    // Makes rows just added count in the height; the width is fixed, so only the height changes.
    box->activate();
    const int height = box->totalHeightForWidth(width());
    if (height > 0) resize(width(), height);
}

void NewReelModeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Measured once the style sheet has given the texts their sizes.
    fitHeight();
}

void NewReelModeDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->makeClips());
    title_->setText(l10n->makeClips());
    subtitle_->setText(l10n->fromName(asset_.title));
    // The subtitle can be cut short to fit its line, so the tool tip carries the whole title.
    subtitle_->setToolTip(plainToolTip(asset_.title));
    close_->setToolTip(l10n->closeTooltip());
    // The button shows only an icon, so assistive tools need a name to read out.
    close_->setAccessibleName(l10n->closeTooltip());
    rebuildRows();
}

void NewReelModeDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(0x1D, 0x1D, 0x22));
    // The half-pixel inset centres the 1 px border on whole pixels, which keeps it sharp and
    // inside the widget: a 560 px wide card is outlined from 0.5 to 559.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void NewReelModeDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// ---- SeveralReelsChoiceDialog ----

SeveralReelsChoiceDialog::SeveralReelsChoiceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("severalReelsChoice"));
    if (parent) setLayoutDirection(parent->layoutDirection());
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(0);
    heading_ = plainLabel(this);
    heading_->setObjectName(QStringLiteral("dialogTitle"));
    heading_->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(heading_);
    column->addSpacing(16);
    ai_ = new ActionPromptCard(QStringLiteral("auto_awesome"), QString(), QString(), [this] { choose(true); }, this);
    ai_->setObjectName(QStringLiteral("severalReelsAi"));
    column->addWidget(ai_);
    column->addSpacing(8);
    byHand_ = new ActionPromptCard(QStringLiteral("edit"), QString(), QString(), [this] { choose(false); }, this);
    byHand_->setObjectName(QStringLiteral("severalReelsByHand"));
    column->addWidget(byHand_);
    setTabOrder(ai_, byHand_);
    retranslate();
}

void SeveralReelsChoiceDialog::choose(bool ai) {
    // A stored false is still a choice, by hand; only an unset optional means dismissed, so
    // readers must test for a value first.
    choice_ = ai;
    accept();
}

void SeveralReelsChoiceDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->bulkClip());
    heading_->setText(l10n->bulkClip());
    ai_->setTexts(l10n->withAi(), l10n->aiPicksBestHooks());
    byHand_->setTexts(l10n->manual(), l10n->writeSegmentsSeveralReels());
}

void SeveralReelsChoiceDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// ---- entry points ----

QFuture<std::optional<Way>> showNewReelModeDialog(QWidget* context, ProviderContainer& container,
                                                 const MediaAsset& asset) {
    auto* dialog = new NewReelModeDialog(container, asset, dialogParent(context));
    auto answer = openForAnswer<Way>(dialog, context, [dialog] { return dialog->choice(); });
    // Starts on the AI row when there is a transcript and on the whole-source row when there is
    // none.
    for (Way way : kRowWays) {
        if (NextStepAction* card = dialog->row(way); card != nullptr && card->isEnabledCard()) {
            card->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    return answer;
}

QFuture<std::optional<bool>> showSeveralReelsChoice(QWidget* context) {
    auto* dialog = new SeveralReelsChoiceDialog(dialogParent(context));
    auto answer = openForAnswer<bool>(dialog, context, [dialog] { return dialog->choice(); });
    // The focus is placed after openForAnswer(), which therefore has to return while the dialog
    // still exists.
    dialog->aiCard()->setFocus(Qt::OtherFocusReason);
    return answer;
}

}  // namespace cutloom
