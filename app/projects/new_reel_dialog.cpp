/*
 * Asks for a kind, a title and an aspect ratio and hands them back as one answer. The widgets
 * write their changes into a NewReelDialogState, and submit() takes the answer from that state, so
 * nothing is read back from the widgets. showNewReelDialog() creates the dialog, gives
 * openForAnswer a getter for the stored answer and returns the future. The texts come from
 * retranslate(), which also runs when the kind changes.
 */
#include "app/projects/new_reel_dialog.h"

#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/projects/dialog_answer.h"
#include "app/ui/plain_text.h"
#include "app/ui/reel_kind_option.h"
#include "app/ui/segmented_choice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// Falls back to label() for an aspect that enumLabel() has no text for.
QString aspectDisplayLabel(ReelAspect aspect) { return enumLabel(aspect).value_or(label(aspect)); }

QList<SegmentedChoice::Segment> aspectSegments() {
    QList<SegmentedChoice::Segment> segments;
    for (ReelAspect aspect : NewReelDialogState::aspectOrder()) {
        // The segment's value is the enum as an int, which the valueChanged handler casts back to
        // ReelAspect; both places must keep the same form.
        segments.append({QVariant::fromValue(int(aspect)), aspectDisplayLabel(aspect)});
    }
    return segments;
}
}  // namespace

// ---- NewReelDialogState ----

NewReelDialogState::NewReelDialogState(QString defaultTitle) : defaultTitle_(std::move(defaultTitle)) {}

const QList<ReelAspect>& NewReelDialogState::aspectOrder() {
    static const QList<ReelAspect> order{ReelAspect::portrait9x16, ReelAspect::square1x1, ReelAspect::portrait4x5,
                                         ReelAspect::landscape16x9};
    return order;
}

NewReelAnswer NewReelDialogState::answer() const {
    const QString typed = titleInput_.trimmed();
    // Spaces alone count as no title: "  " trims to nothing and gives the default, while " Trip "
    // gives "Trip". The default itself is not trimmed.
    return NewReelAnswer{.aspect = aspect_, .kind = kind_, .title = typed.isEmpty() ? defaultTitle_ : typed};
}

// ---- NewReelDialog ----

NewReelDialog::NewReelDialog(const QString& defaultTitle, QWidget* parent)
    : QDialog(parent), state_(defaultTitle) {
    setObjectName(QStringLiteral("newReelDialog"));
    // Qt does not pass a layout direction on to child windows, so the parent's is copied by hand
    // to mirror the dialog with it.
    if (parent) setLayoutDirection(parent->layoutDirection());
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);

    heading_ = plainLabel(this);
    heading_->setObjectName(QStringLiteral("dialogTitle"));
    heading_->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(heading_);
    column->addSpacing(16);

    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(12);
    // The empty strings hold the places of the card texts until retranslate() sets them at the end
    // of the constructor.
    reelOption_ = new ReelKindOption(QStringLiteral("content_cut"), QString(), QString(), true,
                                     [this] { chooseKind(ReelKind::reel); }, this);
    reelOption_->setObjectName(QStringLiteral("reelKindReel"));
    videoOption_ = new ReelKindOption(QStringLiteral("video_collection"), QString(), QString(), false,
                                      [this] { chooseKind(ReelKind::video); }, this);
    videoOption_->setObjectName(QStringLiteral("reelKindVideo"));
    kinds->addWidget(reelOption_, 1);
    kinds->addWidget(videoOption_, 1);
    column->addLayout(kinds);
    column->addSpacing(18);

    titleCaption_ = plainLabel(this);
    titleCaption_->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(titleCaption_);
    column->addSpacing(6);
    titleField_ = new QLineEdit(this);
    titleField_->setObjectName(QStringLiteral("new-title"));
    titleField_->setPlaceholderText(defaultTitle);
    titleCaption_->setBuddy(titleField_);
    column->addWidget(titleField_);
    connect(titleField_, &QLineEdit::textChanged, this, [this](const QString& text) { state_.setTitleInput(text); });
    column->addSpacing(16);

    aspectCaption_ = plainLabel(this);
    aspectCaption_->setStyleSheet(QStringLiteral("font-size: 12px; color: rgba(255,255,255,153);"));
    column->addWidget(aspectCaption_);
    column->addSpacing(6);
    aspectChoice_ = new SegmentedChoice(this);
    aspectChoice_->setObjectName(QStringLiteral("newReelAspect"));
    // Starts from the state's aspect, so submitting without touching the choice returns what is
    // shown.
    aspectChoice_->setSegments(aspectSegments(), QVariant::fromValue(int(state_.aspect())));
    connect(aspectChoice_, &SegmentedChoice::valueChanged, this,
            [this](const QVariant& value) { state_.setAspect(ReelAspect(value.toInt())); });
    column->addWidget(aspectChoice_, 0, Qt::AlignLeading);
    column->addSpacing(22);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("flat", true);
    submit_ = new QPushButton(this);
    submit_->setObjectName(QStringLiteral("submitButton"));
    submit_->setProperty("role", QStringLiteral("filled"));
    // The default button: Enter in the title field submits through it, once.
    submit_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
    column->addLayout(actions);
    // Rejecting leaves answer_ unset, which is how a cancelled dialog reports no answer.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit_, &QPushButton::clicked, this, &NewReelDialog::submit);

    // Reading order: the cards, the field, the aspects, cancel, submit.
    setTabOrder(reelOption_, videoOption_);
    setTabOrder(videoOption_, titleField_);
    const QList<QAbstractButton*> segments = aspectChoice_->buttons();
    // first() and last() need a list that is not empty. Only the two ends of the group are linked
    // to their neighbours; the order inside it is not set here.
    if (!segments.isEmpty()) {
        setTabOrder(titleField_, segments.first());
        setTabOrder(segments.last(), cancel_);
    }
    setTabOrder(cancel_, submit_);
    retranslate();
}

void NewReelDialog::chooseKind(ReelKind kind) {
    // The state must change first, because retranslate() reads the kind from it to choose the
    // submit button's text.
    state_.setKind(kind);
    reelOption_->setSelected(kind == ReelKind::reel);
    videoOption_->setSelected(kind == ReelKind::video);
    retranslate();
}

void NewReelDialog::submit() {
    // Stored before accept(), so that whoever reacts to the dialog closing already finds answer()
    // filled.
    answer_ = state_.answer();
    accept();
}

void NewReelDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->newReelsVideo());
    heading_->setText(l10n->newReelsVideo());
    reelOption_->setTexts(l10n->reelsLabel(), l10n->cutLongVideoReels());
    videoOption_->setTexts(l10n->video(), l10n->straightToEditor());
    titleCaption_->setText(l10n->titleLabel());
    aspectCaption_->setText(l10n->aspectRatio());
    cancel_->setText(l10n->cancel());
    submit_->setText(state_.kind() == ReelKind::video ? l10n->openEditor() : l10n->openClipper());
}

void NewReelDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Translated texts can need another height. A hidden dialog is left to showEvent(), which
        // measures it.
        if (isVisible()) fitHeight();
    }
    QDialog::changeEvent(event);
}

void NewReelDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Measured once the style sheet has given the texts their sizes.
    fitHeight();
}

void NewReelDialog::fitHeight() {
    QLayout* box = layout();
    if (box == nullptr) return;
    // Lays out again first so that texts just changed are counted in the height.
    box->activate();
    const int height = box->totalHeightForWidth(width());
    // A layout whose height does not depend on its width reports no usable height; the size then
    // stays as it is.
    if (height <= 0) return;
    // The minimum goes first: when the needed height drops from 420 to 400, resize() would
    // otherwise be held at the old minimum of 420.
    setMinimumHeight(height);
    resize(width(), height);
}

QFuture<std::optional<NewReelAnswer>> showNewReelDialog(QWidget* context, const QString& defaultTitle) {
    auto* dialog = new NewReelDialog(defaultTitle, dialogParent(context));
    // The getter holds a raw pointer, so it may run only while the dialog exists.
    auto answer = openForAnswer<NewReelAnswer>(dialog, context, [dialog] { return dialog->answer(); });
    dialog->titleField()->setFocus(Qt::OtherFocusReason);
    return answer;
}

}  // namespace cutloom
