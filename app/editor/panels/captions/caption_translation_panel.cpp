/*
 * Builds the dialog's widgets and ties them to a CaptionTranslationPanelState, which holds the
 * choices and performs the run. Input goes from a control's signal into a setter of the state; the
 * state's changed signal comes back to refresh(), which writes selection, visibility and enabled
 * state into the widgets. Texts in the interface language are set by retranslate(), which ends in
 * refresh() because it refills the language list. Every way of closing passes through
 * state_->close(), so a run is cancelled before the dialog goes.
 */
#include "app/editor/panels/captions/caption_translation_panel.h"

#include "app/editor/edits/editor_controller.h"
#include "app/ui/dialogs.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

CaptionTranslationPanel::CaptionTranslationPanel(EditorController* controller, CaptionTranslationServices services,
                                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("captionTranslationPanel"));
    setModal(true);
    // A window does not take its parent's reading direction by itself.
    if (parent) setLayoutDirection(parent->layoutDirection());
    QPointer<QWidget> view(this);
    // The state is a child of the dialog and is deleted with it. It gets its texts through a
    // function, so a message is made in the language in force at that moment, with the default
    // texts should the widget be gone.
    state_ = new CaptionTranslationPanelState(
        controller, std::move(services), [view] { return view ? AppLocalizations::of(view) : defaultLocalizations(); },
        this);

    auto* content = new QWidget(this);
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title_ = plainLabel(content);
    theme::setTextStyle(title_, 18, QFont::DemiBold, Qt::white);
    note_ = plainLabel(content);
    note_->setWordWrap(true);
    theme::setTextColour(note_, theme::secondaryText);
    languageLabel_ = plainLabel(content);
    languages_ = new QComboBox(content);
    languages_->setObjectName(QStringLiteral("translationLanguage"));
    languageLabel_->setBuddy(languages_);
    other_ = new QLineEdit(content);
    other_->setObjectName(QStringLiteral("translationOtherLanguage"));
    // The two text fields are filled from the state once, here. refresh() leaves their text alone,
    // since writing it back during typing would move the cursor.
    other_->setText(state_->otherLanguage());
    mode_ = new SegmentedChoice(content);
    glossaryLabel_ = plainLabel(content);
    glossary_ = new QLineEdit(content);
    glossary_->setObjectName(QStringLiteral("translationGlossary"));
    glossary_->setText(state_->glossary());
    glossaryLabel_->setBuddy(glossary_);
    glossaryHelp_ = plainLabel(content);
    glossaryHelp_->setWordWrap(true);
    theme::setTextColour(glossaryHelp_, theme::secondaryText);
    progressBar_ = new QProgressBar(content);
    progressBar_->setRange(0, 0);  // no known end
    progressBar_->setTextVisible(false);
    progressLabel_ = plainLabel(content);
    error_ = plainLabel(content);
    error_->setWordWrap(true);
    theme::setTextColour(error_, theme::error);

    for (QWidget* w : std::initializer_list<QWidget*>{title_, note_, languageLabel_, languages_, other_, mode_,
                                                      glossaryLabel_, glossary_, glossaryHelp_, progressBar_,
                                                      progressLabel_, error_}) {
        column->addWidget(w);
    }

    dismiss_ = new QPushButton(this);
    // Otherwise Enter would press this button while it has the focus. Now Enter goes to the
    // default button, Translate, which is disabled during a run.
    dismiss_->setAutoDefault(false);
    translate_ = new QPushButton(this);
    translate_->setObjectName(QStringLiteral("translateCaptionsButton"));
    translate_->setIcon(materialIcon(u"translate", Qt::white));
    translate_->setDefault(true);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(dismiss_);
    actions->addWidget(translate_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->addWidget(content);
    outer->addSpacing(8);
    outer->addLayout(actions);

    // activated and textEdited come from the user alone, not from setCurrentIndex() or setText(),
    // so refresh() can select an entry without calling back into the state.
    connect(languages_, &QComboBox::activated, this,
            [this](int index) { state_->setChoice(languages_->itemData(index).toString()); });
    connect(other_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->setOtherLanguage(text); });
    connect(glossary_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->setGlossary(text); });
    // setMode() ignores the value it already has, so a value written by refresh() cannot start a
    // loop.
    connect(mode_, &SegmentedChoice::valueChanged, this, [this](const QVariant& value) {
        state_->setMode(value.value<CaptionTranslationMode>());
    });
    connect(dismiss_, &QPushButton::clicked, state_, &CaptionTranslationPanelState::dismiss);
    connect(translate_, &QPushButton::clicked, state_, [this] { state_->translate(); });
    connect(state_, &CaptionTranslationPanelState::changed, this, &CaptionTranslationPanel::refresh);
    // The state is closed before the dialog hides, the same order as in reject().
    connect(state_, &CaptionTranslationPanelState::closeRequested, this, [this] {
        state_->close();
        QDialog::reject();
    });
    retranslate();
}

// The state is a child object, deleted by the QObject base after this class's own part is gone.
// Cutting its signals first keeps refresh() from running on a half-destroyed dialog; close() then
// cancels a run still going.
CaptionTranslationPanel::~CaptionTranslationPanel() {
    disconnect(state_, nullptr, this, nullptr);
    state_->close();
}

void CaptionTranslationPanel::reject() {
    // Escape and the window's close button: a running translation stops and stores nothing.
    state_->close();
    // This hides the dialog and, with WA_DeleteOnClose, schedules its deletion. The destructor
    // calls close() once more, which then finds no run to cancel.
    QDialog::reject();
}

void CaptionTranslationPanel::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

// Runs at the end of the constructor and again on a language change. Clearing the list drops its
// selection, which the final refresh() restores from the state.
void CaptionTranslationPanel::retranslate() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->translateCaptions());
    title_->setText(l10n->translateCaptions());
    note_->setText(l10n->translateCaptionsDescription());
    languageLabel_->setText(l10n->targetLanguage());
    languages_->clear();
    // The stored value travels as item data and the name is only shown, so a choice survives a
    // change of the interface language.
    for (const auto& [value, name] : captionTranslationChoices(*l10n)) languages_->addItem(name, value);
    other_->setPlaceholderText(l10n->languageNameHint());
    mode_->setSegments({{QVariant::fromValue(CaptionTranslationMode::bilingual), l10n->secondCaptionBilingual()},
                        {QVariant::fromValue(CaptionTranslationMode::replace), l10n->replaceCaptions()}},
                       QVariant::fromValue(state_->mode()));
    // Tab follows the reading order: the mode's segments are made anew here, after the buttons
    // below them, and would otherwise come last.
    QList<QWidget*> order{languages_, other_};
    for (QAbstractButton* b : mode_->buttons()) order << b;
    order << glossary_ << dismiss_ << translate_;
    // Each call puts the second widget right behind the first, so the chain is laid from front to
    // back: languages_ to other_, other_ to the first mode button, and so on to translate_.
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    glossaryLabel_->setText(l10n->glossaryKept());
    glossaryHelp_->setText(l10n->glossaryHint());
    translate_->setText(l10n->translate());
    // A dialog does not ask its wrapped labels for their height at its own width: give it to them.
    for (QLabel* label : {note_, glossaryHelp_}) label->setMinimumHeight(label->heightForWidth(kContentWidth));
    refresh();
}

void CaptionTranslationPanel::refresh() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    const bool running = state_->isRunning();
    // findData() gives -1 for a value the list lacks, which leaves the list without a selection.
    languages_->setCurrentIndex(languages_->findData(state_->choice()));
    other_->setVisible(state_->choice() == CaptionTranslationSetup::kOtherChoice);
    mode_->setValue(QVariant::fromValue(state_->mode()));
    // The dismiss button is not in this list: it has to stay usable during a run, because it stops
    // it.
    for (QWidget* w : std::initializer_list<QWidget*>{languages_, other_, mode_, glossary_, translate_}) {
        w->setEnabled(!running);
    }
    progressBar_->setVisible(running);
    progressLabel_->setVisible(running && state_->progressText());
    progressLabel_->setText(state_->progressText().value_or(QString()));
    error_->setVisible(state_->errorText().has_value());
    error_->setText(state_->errorText().value_or(QString()));
    // The height is measured anew after the text is set; with no text it returns to 0, so the
    // height of an earlier, longer message does not stay.
    error_->setMinimumHeight(error_->text().isEmpty() ? 0 : error_->heightForWidth(kContentWidth));
    dismiss_->setText(running ? l10n->cancel() : l10n->closeTooltip());
}

CaptionTranslationPanel* openCaptionTranslationPanel(QWidget* parent, EditorController* controller,
                                                     CaptionTranslationServices services) {
    auto* panel = new CaptionTranslationPanel(controller, std::move(services), parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, with the dialog modal to its parent window. A caller that keeps the
    // returned pointer needs a guarded one, such as QPointer.
    panel->open();
    return panel;
}

CaptionTranslationPanel* openCaptionTranslationPanel(QWidget* parent, EditorController* controller,
                                                     ProviderContainer& container,
                                                     CaptionTranslationServices overrides) {
    // The parent, not the dialog, is the context of the services, so a notice can still appear
    // once the dialog has closed.
    CaptionTranslationServices real = CaptionTranslationServices::fromContainer(container, parent);
    // An empty std::function counts as not set, and each field is replaced on its own: overrides
    // with only translate set keep the application's access check, transcripts and notice.
    if (overrides.aiAccess) real.aiAccess = std::move(overrides.aiAccess);
    if (overrides.loadTranscript) real.loadTranscript = std::move(overrides.loadTranscript);
    if (overrides.translate) real.translate = std::move(overrides.translate);
    if (overrides.notice) real.notice = std::move(overrides.notice);
    return openCaptionTranslationPanel(parent, controller, std::move(real));
}

}  // namespace cutloom
