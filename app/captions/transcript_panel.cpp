/*
 * Shows one asset's transcript with search, word selection and export, and turns a selection into
 * a reel segment. User input goes to the state object, and its signals come back to refresh the
 * hit counter, the selection bar and the follow button, so the widgets follow the state. The
 * constructor has to build the widgets before it fills in texts, because retranslate writes to
 * them and is run again whenever a text or tag may have changed. Work on repositories, dialogs and
 * files runs as chains of futures that copy what they need first and check that the panel still
 * exists before touching it again.
 */
#include "app/captions/transcript_panel.h"

#include "app/captions/transcript_word_list.h"
#include "app/core/file_name.h"
#include "app/core/new_uuid.h"
#include "app/core/timecode.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/tools/media_files.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace cutloom {

namespace {
// The result is both the file suffix and the value stored in the export menu entries, which onMenu
// compares literally, so a changed string has to change there too.
QString formatExtension(TranscriptFormat format) {
    switch (format) {
    case TranscriptFormat::srt: return QStringLiteral("srt");
    case TranscriptFormat::vtt: return QStringLiteral("vtt");
    case TranscriptFormat::txt: return QStringLiteral("txt");
    }
    return QStringLiteral("txt");
}

// Strong focus lets the button take focus by click as well as by Tab; the tab order set at the end
// of build relies on these buttons accepting focus.
QToolButton* toolButton(const QString& glyph, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The search field's magnifier and the hook button's lightning, drawn as the glyph set has neither.
QIcon magnifierIcon(const QColor& colour) {
    // Drawn at 48 by 48 because QIcon scales a pixmap down but not up. The circle has its centre
    // at (20, 20) and radius 11, so the handle starting at (28, 28), about 11.3 away, begins right
    // on the rim.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(9, 9, 22, 22));
    p.drawLine(QPointF(28, 28), QPointF(39, 39));
    return QIcon(pix);
}

QIcon boltIcon(const QColor& colour) {
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // drawPolygon joins the last point to the first, which gives the top edge from (31, 4) back to
    // (27, 4); with no pen only the filled shape shows.
    p.drawPolygon(QPolygonF({QPointF(27, 4), QPointF(10, 27), QPointF(22, 27), QPointF(18, 44), QPointF(38, 19),
                             QPointF(26, 19), QPointF(31, 4)}));
    return QIcon(pix);
}

// Continuations run on the application object and look for the panel themselves (a QPointer): a
// step whose panel went away still runs, ends the action, and its future always finishes.

template <typename T>
QFuture<T> ready(T value) {
    // Lets an early exit return the same future type as the asynchronous path, already finished.
    return QtFuture::makeReadyFuture(std::move(value));
}
}  // namespace

TranscriptPanel::TranscriptPanel(MediaAsset asset, Transcript transcript, PlayerController* player, Services services,
                                 ClipCallback onClip, QWidget* parent)
    : QWidget(parent),
      asset_(std::move(asset)),
      services_(std::move(services)),
      onClip_(std::move(onClip)),
      state_(new TranscriptPanelState(std::move(transcript), player, this)) {
    // The order matters: build reads state_ and creates the widgets, and the calls after it write
    // to those widgets.
    build();
    retranslate();
    refreshHits();
    refreshSelection();
}

// Only the title is sanitised, and the dot and extension are added afterwards. A title that comes
// out as "Interview" gives "Interview.vtt" for WebVTT.
QString TranscriptPanel::suggestedExportName(const QString& title, TranscriptFormat format) {
    return sanitizeFileName(title) + QLatin1Char('.') + formatExtension(format);
}

// Runs once, from the constructor, since it installs the layout and the connections. Translated
// texts are left out here and come from retranslate, so that a language change needs no
// rebuilding.
void TranscriptPanel::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    // The tags have a nested row of their own, so retranslate can delete and append chips without
    // moving them behind the search field.
    tagRow_ = new QHBoxLayout();
    tagRow_->setSpacing(6);
    row->addLayout(tagRow_);

    search_ = new QLineEdit(header);
    search_->setObjectName(QStringLiteral("transcriptSearch"));
    search_->setClearButtonEnabled(false);
    search_->addAction(magnifierIcon(theme::secondaryText), QLineEdit::LeadingPosition);
    // The counter is a child of the search field and sits in no layout, so its position is set by
    // hand in placeCounter.
    counter_ = plainLabel(search_);
    counter_->setObjectName(QStringLiteral("hitCounter"));
    theme::setTextColour(counter_, theme::secondaryText);
    counter_->hide();
    row->addWidget(search_, 1);
    // textEdited is sent for the user's edits only; a setText from code would not reach the state
    // this way.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->setQuery(text); });
    // Return hands over the field's present text once more before searching, so the search runs on
    // what is visible.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        state_->setQuery(search_->text());
        state_->runSearch();
    });

    previous_ = toolButton(QStringLiteral("\u25B2"), header);
    next_ = toolButton(QStringLiteral("\u25BC"), header);
    follow_ = toolButton(QStringLiteral("\u25CE"), header);
    follow_->setCheckable(true);
    follow_->setChecked(state_->followPlayback());
    menuButton_ = toolButton(QStringLiteral("\u22EE"), header);
    // A plain click opens the menu. setMenu does not take ownership, so the menu is given the
    // button as its parent and goes with it.
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(menuButton_);
    menuButton_->setMenu(menu_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(follow_);
    row->addWidget(menuButton_);
    connect(previous_, &QToolButton::clicked, state_, &TranscriptPanelState::previousHit);
    connect(next_, &QToolButton::clicked, state_, &TranscriptPanelState::nextHit);
    // Connected to clicked, not toggled: the setChecked in the handler below emits toggled but not
    // clicked, so the state's answer cannot start another toggle.
    connect(follow_, &QToolButton::clicked, state_, &TranscriptPanelState::toggleFollow);
    // A checkable button flips itself on a click; setting it from the signal gives the state the
    // last word. The tooltip names the current mode, hence retranslate.
    connect(state_, &TranscriptPanelState::followChanged, this, [this](bool on) {
        follow_->setChecked(on);
        retranslate();
    });
    // Listening on the menu instead of on single actions keeps this connection valid when
    // retranslate clears and refills the menu.
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) { onMenu(action->data().toString()); });
    column->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    list_ = new TranscriptWordList(state_, this);
    column->addWidget(list_, 1);
    connect(list_, &TranscriptWordList::wordClicked, state_, &TranscriptPanelState::selectWord);
    connect(list_, &TranscriptWordList::editSubmitted, this,
            [this](int segment, const QString& text) { saveEditedSegment(segment, text); });
    // Playing needs both a selection and a player; without either the request is ignored. The play
    // button below follows the same rule.
    connect(list_, &TranscriptWordList::playSelectionRequested, this, [this] {
        if (const auto span = state_->selectionSpan(); span && state_->player()) {
            state_->player()->playRange(span->first, span->second);
        }
    });

    selectionBar_ = new QWidget(this);
    selectionBar_->setObjectName(QStringLiteral("selectionBar"));
    auto* bar = new QHBoxLayout(selectionBar_);
    bar->setContentsMargins(10, 8, 10, 8);
    selectionText_ = plainLabel(selectionBar_);
    bar->addWidget(selectionText_, 1);
    playButton_ = toolButton(QString(), selectionBar_);
    playButton_->setIcon(shellIcon(QStringLiteral("play_arrow")));
    hookButton_ = new QPushButton(selectionBar_);
    hookButton_->setIcon(boltIcon(theme::amber));
    clipButton_ = new QPushButton(selectionBar_);
    clipButton_->setFont(theme::symbolFont(clipButton_->font()));  // its scissors in the label's colour
    closeButton_ = toolButton(QStringLiteral("\u2715"), selectionBar_);
    bar->addWidget(playButton_);
    bar->addWidget(hookButton_);
    bar->addWidget(clipButton_);
    bar->addWidget(closeButton_);
    column->addWidget(selectionBar_);
    connect(playButton_, &QToolButton::clicked, this, [this] {
        if (const auto span = state_->selectionSpan(); span && state_->player()) {
            state_->player()->playRange(span->first, span->second);
        }
    });
    connect(hookButton_, &QPushButton::clicked, this, [this] { clipFromSelection(SegmentType::hook); });
    connect(clipButton_, &QPushButton::clicked, this, [this] { clipFromSelection(SegmentType::clip); });
    connect(closeButton_, &QToolButton::clicked, state_, &TranscriptPanelState::clearSelection);

    // Both signals end in one method because the counter shows the current hit and the total
    // together.
    connect(state_, &TranscriptPanelState::hitsChanged, this, &TranscriptPanel::refreshHits);
    connect(state_, &TranscriptPanelState::hitIndexChanged, this, &TranscriptPanel::refreshHits);
    connect(state_, &TranscriptPanelState::selectionChanged, this, &TranscriptPanel::refreshSelection);
    // Each call puts its second widget directly after its first, so the pairs have to be linked in
    // sequence from the search field to the word list.
    setTabOrder(search_, previous_);
    setTabOrder(previous_, next_);
    setTabOrder(next_, follow_);
    setTabOrder(follow_, menuButton_);
    setTabOrder(menuButton_, list_);
}

// The pointers are good only until the next retranslate, which deletes the chips and makes new
// ones.
QList<TagChip*> TranscriptPanel::tags() const {
    QList<TagChip*> out;
    if (engineTag_) out << engineTag_;
    if (languageTag_) out << languageTag_;
    return out;
}

QString TranscriptPanel::engineLabel() const {
    const auto l10n = AppLocalizations::of(this);
    switch (state_->transcript().source) {
    case TranscriptSource::whisper: return QStringLiteral("whisper.cpp");
    case TranscriptSource::imported: return l10n->subtitleFileTag();
    case TranscriptSource::sourceSubtitle: return l10n->sourceSubtitles();
    }
    return QString();
}

// Safe to repeat: it replaces the chips, refills the menu and overwrites the remaining texts.
// Besides a language change it runs on showing, on a change of follow mode and when a new
// transcript has another language or source.
void TranscriptPanel::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    // Deleting a widget also takes it out of its layout, so the tag row is empty before the new
    // chips are appended.
    delete engineTag_;
    delete languageTag_;
    engineTag_ = new TagChip(engineLabel(), theme::blue, QIcon(), this);
    tagRow_->addWidget(engineTag_);
    // The old chip is already gone and a transcript without a language creates none, so a pointer
    // left as it was would be returned by tags and deleted a second time on the next call.
    languageTag_ = nullptr;
    if (const auto& language = state_->transcript().language; language && !language->isEmpty()) {
        languageTag_ = new TagChip(*language, theme::secondaryText, QIcon(), this);
        tagRow_->addWidget(languageTag_);
    }
    search_->setPlaceholderText(l10n->searchTranscript());
    previous_->setToolTip(l10n->previousResult());
    next_->setToolTip(l10n->nextResult());
    follow_->setToolTip(state_->followPlayback() ? l10n->followPlaybackOn() : l10n->followPlaybackOff());
    // clear deletes the actions the menu owns. The new ones carry untranslated data strings, which
    // lets onMenu work the same in any language.
    menu_->clear();
    for (const TranscriptFormat format : {TranscriptFormat::srt, TranscriptFormat::vtt, TranscriptFormat::txt}) {
        const QString extension = formatExtension(format);
        menu_->addAction(l10n->exportFormat(QLatin1Char('.') + extension))->setData(extension);
    }
    menu_->addSeparator();
    menu_->addAction(l10n->changeTranscriptSource())->setData(QStringLiteral("replace"));
    playButton_->setToolTip(l10n->playSelection());
    hookButton_->setText(l10n->makeHook());
    clipButton_->setText(QStringLiteral("\u2702 ") + l10n->makeClip());
    closeButton_->setToolTip(l10n->clearSelection());
    // The selection bar's text contains translated parts too and is composed there.
    refreshSelection();
}

void TranscriptPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    // The counter sits on the opposite side in a right-to-left layout, and its text margin has to
    // move with it.
    if (event->type() == QEvent::LayoutDirectionChange) placeCounter();
}

void TranscriptPanel::showEvent(QShowEvent* event) {
    // Made before it was placed in its window: the texts follow the window's language.
    retranslate();
    QWidget::showEvent(event);
}

// The width of the search field depends on the panel's, and no layout moves the counter along.
void TranscriptPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCounter();
}

void TranscriptPanel::setTranscript(const Transcript& transcript) {
    // Compared before the state is overwritten, as the old values are lost afterwards. A
    // transcript that differs only in its words keeps its chips.
    const bool languageChanged = transcript.language != state_->transcript().language ||
                                 transcript.source != state_->transcript().source;
    state_->setTranscript(transcript);
    if (languageChanged) retranslate();
}

// The hit index counts from zero, so index 2 of 7 hits reads "3/7". Visibility is set before
// placeCounter runs, because that method decides by it.
void TranscriptPanel::refreshHits() {
    const auto& hits = state_->hits();
    const bool any = !hits.empty();
    previous_->setEnabled(any);
    next_->setEnabled(any);
    counter_->setVisible(any);
    if (any) {
        counter_->setText(QString::number(state_->hitIndex() + 1) + QLatin1Char('/') + QString::number(hits.size()));
    }
    placeCounter();
}

// Reserves room for the counter inside the search field so that typed text does not run under it;
// with the counter hidden the text gets the full width back.
void TranscriptPanel::placeCounter() {
    if (!counter_->isVisible()) {
        search_->setTextMargins(0, 0, 0, 0);
        return;
    }
    counter_->adjustSize();
    // The 8 pixels are 2 spare for the label and 6 towards the edge. With a hint of 30 in a field
    // 200 wide, width is 38 and the label covers 162 to 194; right to left it covers 6 to 38. The
    // text margin is 38 either way.
    const int width = counter_->sizeHint().width() + 8;
    const int x = search_->isRightToLeft() ? 6 : search_->width() - width;
    counter_->setGeometry(x, 0, width - 6, search_->height());
    search_->setTextMargins(search_->isRightToLeft() ? width : 0, 0, search_->isRightToLeft() ? 0 : width, 0);
}

// Without a selection the bar is hidden and its old text left alone, as it is rewritten before the
// bar is of use again.
void TranscriptPanel::refreshSelection() {
    const auto span = state_->selectionSpan();
    selectionBar_->setVisible(span.has_value());
    if (!span) return;
    const auto l10n = AppLocalizations::of(this);
    // Milliseconds become seconds with one decimal: a span from 2000 to 5300 gives "3.3".
    const QString seconds = QString::number(double(span->second - span->first) / 1000.0, 'f', 1);
    selectionText_->setText(formatTimeLabel(span->first) + QStringLiteral(" \u2013 ") + formatTimeLabel(span->second) +
                            QStringLiteral(" (") + l10n->secondsShort(seconds) + QStringLiteral(")\n") +
                            l10n->shiftClickAnotherWord());
}

// The values are the data strings set in retranslate; any other value does nothing. Changing the
// source begins with deleting the present transcript.
void TranscriptPanel::onMenu(const QString& value) {
    if (value == QLatin1String("srt")) {
        exportToFile(TranscriptFormat::srt);
    } else if (value == QLatin1String("vtt")) {
        exportToFile(TranscriptFormat::vtt);
    } else if (value == QLatin1String("txt")) {
        exportToFile(TranscriptFormat::txt);
    } else if (value == QLatin1String("replace")) {
        deleteTranscript();
    }
}

// The state works out the changed transcript, and nothing is stored when it returns none or no
// repository was supplied.
QFuture<void> TranscriptPanel::saveEditedSegment(int segment, const QString& text) {
    const std::optional<Transcript> changed = state_->saveEditedSegment(segment, text);
    if (!changed || !services_.transcripts) return QtFuture::makeReadyFuture();
    // The task gets copies of the repository pointer, the id and the transcript, so it does not
    // reach into the panel while it runs.
    TranscriptRepository* transcripts = services_.transcripts;
    const QString assetId = asset_.id;
    const Transcript transcript = *changed;
    return runWithErrorNotice(this, [transcripts, assetId, transcript] {
               return transcripts->upsert(assetId, transcript);
           })
        .then([](bool) {});
}

// A supplied callback takes the selection over entirely; otherwise the panel runs its own choice
// of reel. Without a selection the future is finished at once.
QFuture<void> TranscriptPanel::clipFromSelection(SegmentType type) {
    const auto span = state_->selectionSpan();
    if (!span) return QtFuture::makeReadyFuture();
    const QString label = state_->selectionLabel();
    if (onClip_) {
        QPointer<TranscriptPanel> self(this);
        const ClipCallback callback = onClip_;
        const qint64 start = span->first;
        const qint64 end = span->second;
        return runWithErrorNotice(this, [callback, type, start, end, label] { return callback(type, start, end, label); })
            .then(QCoreApplication::instance(), [self](bool handed) {
                // Cleared only after the callback succeeded, so a failed attempt leaves the
                // selection in place for another try.
                if (self && handed) self->state_->clearSelection();
            });
    }
    return addSelectionToReel(type, span->first, span->second, label).then([](const std::optional<QString>&) {});
}

// The future yields none when the dialog is dismissed, an empty string for a new reel, and
// otherwise the id of the chosen reel. Callers have to tell none and empty apart.
QFuture<std::optional<QString>> TranscriptPanel::askForReel(SegmentType type, qint64 startMs, qint64 endMs,
                                                            const QList<ReelSummary>& reels) {
    const auto l10n = AppLocalizations::of(this);
    const QString title = (type == SegmentType::hook ? l10n->hookRole() : l10n->clipRole()) + QLatin1Char(' ') +
                          formatTimeLabel(startMs) + QStringLiteral(" \u2013 ") + formatTimeLabel(endMs);
    // The parent is the window and not the panel, so the dialog does not vanish with the panel. It
    // deletes itself on closing.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("reelChoiceDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    auto* heading = plainLabel(title, dialog);
    heading->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(heading);
    auto* choices = new QListWidget(dialog);
    choices->setObjectName(QStringLiteral("reelChoices"));
    auto* fresh = new QListWidgetItem(QStringLiteral("+  ") + l10n->newReel(), choices);
    fresh->setData(Qt::UserRole, QString());
    for (const ReelSummary& reel : reels) {
        auto* item = new QListWidgetItem(reel.title + QStringLiteral(" \u00B7 ") + l10n->segmentCount(reel.segmentCount),
                                         choices);
        item->setData(Qt::UserRole, reel.id);
    }
    choices->setCurrentRow(0);
    choices->setMinimumWidth(380);
    column->addWidget(choices);
    theme::applyDarkTheme(dialog);

    // A QPromise cannot be copied; the shared pointer lets the slot below keep it alive after this
    // method has returned.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto answer = std::make_shared<std::optional<QString>>();
    const auto choose = [dialog, answer](QListWidgetItem* item) {
        if (!item) return;
        *answer = item->data(Qt::UserRole).toString();
        dialog->accept();
    };
    connect(choices, &QListWidget::itemActivated, dialog, choose);
    connect(choices, &QListWidget::itemClicked, dialog, choose);
    // finished comes after accepting and after rejecting alike. Escape therefore completes the
    // future too, with the answer still unset.
    connect(dialog, &QDialog::finished, dialog, [promise, answer](int) {
        promise->addResult(*answer);
        promise->finish();
    });
    // open returns at once instead of running an event loop of its own, which is why the choice is
    // delivered through the future.
    dialog->open();
    choices->setFocus();
    return promise->future();
}

// Yields the id of the reel that received the segment, or none when the user cancels, a step fails
// or no reel repository exists.
QFuture<std::optional<QString>> TranscriptPanel::addSelectionToReel(SegmentType type, qint64 startMs, qint64 endMs,
                                                                    const QString& label) {
    ReelRepository* reels = services_.reels;
    if (!reels) return ready(std::optional<QString>());
    QPointer<TranscriptPanel> self(this);
    const QString projectId = asset_.projectId;
    const QString assetId = asset_.id;
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    // Several exits call this and only the first counts; the guard turns later calls into no-ops.
    const auto finish = [promise](std::optional<QString> id = std::nullopt) {
        if (promise->future().isFinished()) return;
        promise->addResult(std::move(id));
        promise->finish();
    };
    // Shared because steps that run after this method has returned write the title and the closing
    // notice reads it.
    auto reelTitle = std::make_shared<QString>();

    // 1. The project's reels, newest first: the first value of the watched list.
    auto watch = reels->watchReelSummaries(projectId);
    // The handler has to disconnect a connection that is made only after the handler itself
    // exists, so the handle lives in shared storage and is filled in later.
    auto connection = std::make_shared<QMetaObject::Connection>();
    const auto onList = [=]() {
        // A change without a value or an error is no answer yet, so the connection stays and waits
        // for the next one.
        if (!watch->hasValue() && !watch->hasError()) return;
        // One answer is enough; if the connection stayed, a later change to the list would open a
        // second dialog.
        QObject::disconnect(*connection);
        if (!self) return finish();
        if (!watch->hasValue()) {
            showSnack(self, watch->errorText(), true);
            return finish();
        }
        // Copied, since the choice arrives after the watched query has been let go.
        const QList<ReelSummary> summaries = *watch->value();
        // 2. Which reel receives the segment.
        self->askForReel(type, startMs, endMs, summaries)
            .then(QCoreApplication::instance(), [=](const std::optional<QString>& choice) -> QFuture<std::optional<QString>> {
                if (!choice || !self) return ready(std::optional<QString>());
                if (!choice->isEmpty()) {
                    // Looks up the title for the notice; if no id matches it stays empty and the
                    // loaded draft supplies it later.
                    for (const ReelSummary& s : summaries) {
                        if (s.id == *choice) *reelTitle = s.title;
                    }
                    return ready(choice);
                }
                // 3. A new reel: its title first.
                const auto l10n = AppLocalizations::of(self);
                // The selection's label is proposed as the title. Without one the number after the
                // present count is used, so three reels lead to number 4.
                const QString initial = label.isEmpty() ? l10n->reelLabel(summaries.size() + 1) : label;
                return showTextPrompt(self, l10n->newReel(), l10n->reelTitle(), initial, l10n->createAction())
                    .then(QCoreApplication::instance(), [=](const std::optional<QString>& title) -> QFuture<std::optional<QString>> {
                        if (!title || title->trimmed().isEmpty() || !self) return ready(std::optional<QString>());
                        *reelTitle = *title;
                        // runWithErrorNotice reports only success or failure, so the new id
                        // travels out through this shared string.
                        auto created = std::make_shared<QString>();
                        return runWithErrorNotice(self, [=] {
                                   return reels->createReel(projectId, *title).then([created](const ReelDraft& draft) {
                                       *created = draft.id;
                                   });
                               })
                            .then([created](bool ok) { return ok ? std::optional<QString>(*created) : std::nullopt; });
                    })
                    .unwrap();
            })
            .unwrap()
            .then(QCoreApplication::instance(), [=](const std::optional<QString>& reelId) {
                // None covers a dismissed dialog, an abandoned title and a failed creation alike.
                if (!reelId || !self) return finish();
                // 4.–5. The draft with the new segment at its end.
                auto stored = std::make_shared<bool>(false);
                runWithErrorNotice(self, [=] {
                    return reels->loadDraft(*reelId)
                        .then([=](const std::optional<ReelDraft>& draft) -> QFuture<void> {
                            if (!draft) return QtFuture::makeReadyFuture();
                            // The draft is not altered in place: its segments are copied, the new
                            // one is appended, and copyWith puts the longer list into the draft
                            // that is saved.
                            std::vector<ReelSegment> segments = draft->segments;
                            ReelSegment segment;
                            // A fresh id for each addition keeps two segments made from the same
                            // selection distinct.
                            segment.id = newUuid();
                            segment.assetId = assetId;
                            segment.type = type;
                            segment.startMs = startMs;
                            segment.endMs = endMs;
                            segment.label = label;
                            segments.push_back(segment);
                            if (reelTitle->isEmpty()) *reelTitle = draft->title;
                            return reels->saveDraft(draft->copyWith({.segments = segments})).then([stored] {
                                *stored = true;
                            });
                        })
                        .unwrap();
                }).then(QCoreApplication::instance(), [=](bool) {
                    // Success alone would not be enough here: a draft that no longer exists ends
                    // the task without an error and without saving. Only the flag set after
                    // saveDraft proves that the segment was stored.
                    if (!*stored) return finish();
                    // 6. The notice, while the panel is shown.
                    if (self) showSnack(self, AppLocalizations::of(self)->addedToReel(*reelTitle));
                    finish(*reelId);
                });
            })
            .onFailed(QCoreApplication::instance(), [=] { finish(); });
    };
    // The connection holds the watched query until its first answer (or until the panel goes).
    *connection = connect(watch.get(), &WatchedQueryBase::changed, this, onList);
    // Called once directly, after the connection is in place, because a query that already has its
    // answer need not signal again.
    onList();
    return promise->future();
}

// A chooser passed in with the services takes precedence over the platform's file dialog; with
// neither, nothing happens.
QFuture<void> TranscriptPanel::exportToFile(TranscriptFormat format) {
    const QString extension = formatExtension(format);
    const FileTypeFilter filter{extension.toUpper(), {extension}};
    const QString suggested = suggestedExportName(asset_.title, format);
    QFuture<std::optional<QString>> chosen;
    if (services_.chooseSavePath) {
        chosen = services_.chooseSavePath(suggested, filter);
    } else if (FileSelectorPlugin* files = fileSelectorPlugin()) {
        chosen = files->saveFile(AppLocalizations::of(this)->exportFormat(QLatin1Char('.') + extension), suggested,
                                 {filter}, QString());
    } else {
        return QtFuture::makeReadyFuture();
    }
    QPointer<TranscriptPanel> self(this);
    return chosen
        .then(QCoreApplication::instance(), [self, format](const std::optional<QString>& path) -> QFuture<void> {
            // Stops quietly on a cancelled dialog, an empty path, a panel that is gone or a
            // missing writer.
            if (!path || path->isEmpty() || !self || !self->services_.writeFile) return QtFuture::makeReadyFuture();
            // Read only now, so edits made while the dialog was open are exported as well. The
            // copies spare the write any access to the panel.
            const Transcript transcript = self->state_->transcript();
            const auto write = self->services_.writeFile;
            const QString file = *path;
            return runWithErrorNotice(self, [write, transcript, format, file] { return write(transcript, format, file); })
                .then(QCoreApplication::instance(), [self](bool written) {
                    if (written && self) showSnack(self, AppLocalizations::of(self)->transcriptExported());
                });
        })
        .unwrap();
}

// Asks first and then removes the stored transcript by asset id. The panel's own state is not
// touched here.
QFuture<void> TranscriptPanel::deleteTranscript() {
    const auto l10n = AppLocalizations::of(this);
    QPointer<TranscriptPanel> self(this);
    TranscriptRepository* transcripts = services_.transcripts;
    const QString assetId = asset_.id;
    return showConfirmDialog(this, l10n->replaceTranscript(), l10n->currentTranscriptIncludingManual(),
                             l10n->deleteChooseAgain(), true)
        .then(QCoreApplication::instance(), [self, transcripts, assetId](bool confirmed) -> QFuture<void> {
            if (!confirmed || !self || !transcripts) return QtFuture::makeReadyFuture();
            return runWithErrorNotice(self, [transcripts, assetId] {
                       // The number that remove yields is dropped, leaving runWithErrorNotice a
                       // task that only succeeds or fails.
                       return transcripts->remove(assetId).then([](qint64) {});
                   })
                .then([](bool) {});
        })
        .unwrap();
}

}  // namespace cutloom
