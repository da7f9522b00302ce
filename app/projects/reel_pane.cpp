/*
 * Builds the pane that edits a reel: settings, the face analysis row, and two tabs for the
 * transcript and the segments. The controls write into the shared ClippingWorkspaceState, and
 * refresh() copies that state back into the widgets, with signals blocked where showing a value
 * would otherwise write it again. The job queue and the two watched queries refresh just the parts
 * that depend on them. The constructor has to read the queue before build(), and build() has to
 * run before a refresh, because the refresh methods use the widgets without checking them.
 */
#include "app/projects/reel_pane.h"
#include "app/model/clip_numbering.h"

#include "app/core/bidi_text.h"
#include "app/ai/reel_picking.h"
#include "app/captions/transcript_panel.h"
#include "app/captions/whisper_service.h"
#include "app/core/shared_functions.h"
#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/projects/clip_list.h"
#include "app/projects/clipping_workspace_state.h"
#include "app/projects/segment_list_row.h"
#include "app/projects/transcript_source_panel.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/media_files.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/tools/tool_texts.h"
#include "app/ui/choice_dropdown.h"
#include "app/ui/dialogs.h"
#include "app/ui/flow_layout.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// Marks a drag as coming from a segment row. The data is the row's index as decimal text, written
// in refreshSegments and read back in dropEvent.
const char kRowMime[] = "application/x-cutloom-segment-row";
const QColor kAccentIcon(0xFF, 0x4D, 0x6D);

// The modes that need face paths; for the others the face row is hidden.
bool followsFaces(ReframeMode mode) { return mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti; }

// The translated name, or the built-in label when there is no translation, followed by the pixel
// size in brackets.
QString aspectEntryText(ReelAspect aspect) {
    const ReelAspectInfo& size = info(aspect);
    const QString name = enumLabel(QStringLiteral("ReelAspect"), enumName(aspect)).value_or(label(aspect));
    return name + QStringLiteral("  (") + QString::number(size.width) + QLatin1Char('x') + QString::number(size.height) +
           QLatin1Char(')');
}

// A pill that is on or off: the snapping and the face-panning chips.
QPushButton* toggleChip(const QIcon& icon) {
    auto* chip = new QPushButton(icon, QString());
    chip->setCheckable(true);
    chip->setProperty("role", QStringLiteral("chip"));
    return chip;
}

QToolButton* iconButton(const QString& glyph, const QString& objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(shellIcon(glyph));
    button->setAutoRaise(true);
    // A QToolButton takes the focus by Tab alone unless told otherwise; this lets a click give it
    // the focus too.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel* iconLabel(const QString& glyph, const QColor& colour, int size) {
    auto* label = plainLabel();
    label->setPixmap(shellIcon(glyph, colour).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

// The column of segment rows; a row dragged by its handle is dropped between the others.
class ReelPane::RowsHost : public QWidget {
public:
    explicit RowsHost(ReelPane* pane) : pane_(pane) { setAcceptDrops(true); }

    // The place in the list that a drop at `y` takes for the row coming from `from`.
    int dropIndex(int from, int y) const {
        // Counts the rows whose middle lies above the drop, the dragged row included. Row geometry
        // and drop position are both in this widget's coordinates, so they compare directly.
        const QList<SegmentListRow*> rows = pane_->segmentRows();
        int before = 0;
        for (SegmentListRow* row : rows) {
            if (row->geometry().center().y() < y) ++before;
        }
        // Taking the dragged row out moves the rows after it up by one, so a move downwards loses
        // one place. Row 0 dropped below the middle of row 2 counts 3 and lands at 2; row 3
        // dropped above row 0 counts 0 and stays at 0. Row 1 dropped on itself gives 1 on either
        // half.
        return from < before ? before - 1 : before;
    }

protected:
    // Qt sends the moves and the drop just to a widget that accepted the enter, so a drag without
    // the row format ends here.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(QString::fromLatin1(kRowMime))) event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasFormat(QString::fromLatin1(kRowMime))) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        bool ok = false;
        const int from = QString::fromLatin1(event->mimeData()->data(QString::fromLatin1(kRowMime))).toInt(&ok);
        // Data that is not a number leaves the list as it is, and the drop is not accepted.
        if (!ok) return;
        event->acceptProposedAction();
        pane_->moveRow(from, dropIndex(from, int(event->position().y())));
    }

private:
    ReelPane* pane_;
};

ReelPane::ReelPane(ProviderContainer& container, ClippingWorkspaceState* state, ReelPaneServices services,
                   QWidget* parent)
    : QWidget(parent), container_(container), state_(state), services_(std::move(services)) {
    setObjectName(QStringLiteral("ReelPane"));
    // Missing services get working defaults here, so the rest of the pane calls reveal and notice
    // without a check. openAiSuggestions has no default and is tested where it is used.
    if (!services_.reveal) services_.reveal = [](const QString& path) { openInFileExplorer(path).onFailed([] {}); };
    if (!services_.notice) {
        services_.notice = [this](const QString& text) { showSnack(this, text); };
    }
    try {
        // Has to come before build(), which hands the queue to the jobs strip.
        queue_ = container_.read(jobQueueProvider).get();
    } catch (...) {
        queue_ = nullptr;  // a page without a queue shows no jobs
    }
    build();
    // The face row is the part of this pane that asks the queue whether the reel is busy; the jobs
    // strip has been given the queue itself.
    if (queue_) connect(queue_, &JobQueue::changed, this, [this] { refreshFaceRow(); });
    try {
        auto reels = projectReelSummariesProvider(container_, state_->projectId());
        // The member keeps hold of the query, because refreshRendered reads its value on each
        // later call. If the provider throws, the member stays empty and the rendered row stays
        // hidden.
        reelsQuery_ = reels;
        connect(reels.get(), &WatchedQueryBase::changed, this, [this] { refreshRendered(); });
    } catch (...) {
        reelsQuery_.reset();
    }
    // Sets the fixed texts first; refresh() then fills in what depends on the draft, and does
    // nothing while there is no draft.
    retranslate();
    refresh();
}

ReelPane::~ReelPane() = default;

// --- building ----------------------------------------------------------------------------------

void ReelPane::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    column->addWidget(buildSettingsRow());
    column->addWidget(buildFaceRow());

    tabs_ = new SegmentedChoice;
    tabs_->setObjectName(QStringLiteral("paneTabs"));
    // The labels are empty here because they carry the segment count; refreshTabs sets them. The
    // two ids are what valueChanged delivers and what refreshTabs selects by.
    tabs_->setSegments({{QStringLiteral("transcript"), QString()}, {QStringLiteral("segments"), QString()}},
                       QStringLiteral("segments"));
    connect(tabs_, &SegmentedChoice::valueChanged, this, [this](const QVariant& v) {
        // A tap stores an explicit tab, which ends the automatic choice made in shownTab.
        state_->setTab(v.toString() == QLatin1String("transcript") ? ClippingWorkspaceState::PaneTab::transcript
                                                                    : ClippingWorkspaceState::PaneTab::segments);
    });
    column->addWidget(tabs_);

    pages_ = new QStackedWidget;
    // The pane's width is the user's (a drag on its edge); the pages fit into it, not it to them.
    pages_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    transcriptPage_ = new QWidget;
    transcriptLayout_ = new QVBoxLayout(transcriptPage_);
    transcriptLayout_->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(transcriptPage_);
    segmentsPage_ = buildSegmentsPage();
    pages_->addWidget(segmentsPage_);
    column->addWidget(pages_, 1);
}

// The dropdowns start without entries and get them in refreshSettings. Each entry carries the
// enum's name as its value, and a name that cannot be read back is ignored.
QWidget* ReelPane::buildSettingsRow() {
    auto* row = new QWidget;
    auto* flow = new FlowLayout(6, row);
    aspectChoice_ = new ChoiceDropdown(shellIcon(QStringLiteral("crop"), kAccentIcon), QString(), {}, QVariant(),
                                       [this](const QVariant& v) {
                                           if (auto a = enumFromName<ReelAspect>(v.toString())) state_->setAspect(*a);
                                       });
    aspectChoice_->setObjectName(QStringLiteral("aspectChoice"));
    reframeChoice_ = new ChoiceDropdown(shellIcon(QStringLiteral("center_focus"), kAccentIcon), QString(), {},
                                        QVariant(), [this](const QVariant& v) {
                                            // Choosing a face-following mode queues the missing analyses at once.
                                            if (auto m = enumFromName<ReframeMode>(v.toString())) state_->setReframe(*m);
                                        });
    reframeChoice_->setObjectName(QStringLiteral("reframeChoice"));
    limitChoice_ = new ChoiceDropdown(shellIcon(QStringLiteral("timer"), kAccentIcon), QString(), {}, QVariant(),
                                      [this](const QVariant& v) {
                                          if (auto l = enumFromName<PlatformLimit>(v.toString())) state_->setLimit(*l);
                                      });
    limitChoice_->setObjectName(QStringLiteral("limitChoice"));
    snapChip_ = toggleChip(shellIcon(QStringLiteral("text_fields")));
    snapChip_->setObjectName(QStringLiteral("snapChip"));
    // The toggled signal also fires for setChecked, not just for a click, which is why
    // refreshSettings blocks this chip's signals.
    connect(snapChip_, &QPushButton::toggled, this, [this](bool on) { state_->setSnapToWordsOn(on); });
    aiPlaceButton_ = iconButton(QStringLiteral("center_focus"), QStringLiteral("aiPlaceButton"));
    // The failure handler is empty: a failed run shows nothing from here.
    connect(aiPlaceButton_, &QToolButton::clicked, this, [this] { state_->locateSubjectsWithAi().onFailed([] {}); });
    flow->addWidget(aspectChoice_);
    flow->addWidget(reframeChoice_);
    flow->addWidget(limitChoice_);
    flow->addWidget(snapChip_);
    flow->addWidget(aiPlaceButton_);
    return row;
}

QWidget* ReelPane::buildFaceRow() {
    faceRow_ = new QWidget;
    faceRow_->setObjectName(QStringLiteral("faceRow"));
    auto* row = new QHBoxLayout(faceRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    faceIcon_ = plainLabel();
    faceIcon_->setFixedSize(18, 18);
    faceText_ = plainLabel();
    faceText_->setObjectName(QStringLiteral("faceText"));
    faceText_->setWordWrap(true);
    followAgain_ = new QPushButton;
    followAgain_->setObjectName(QStringLiteral("followAgain"));
    followAgain_->setFlat(true);
    connect(followAgain_, &QPushButton::clicked, this, [this] {
        // Clearing the flag on the selected segment makes refreshFaceRow count it among the
        // segments that need a face path again.
        if (const auto segment = state_->selectedSegment()) state_->replaceSegment(segment->copyWith({.multicam = false}));
    });
    panChip_ = toggleChip(shellIcon(QStringLiteral("face")));
    panChip_->setObjectName(QStringLiteral("panChip"));
    connect(panChip_, &QPushButton::toggled, this, [this](bool on) {
        // Does nothing while no draft is loaded. refreshFaceRow blocks this signal when it shows
        // the stored value, so a refresh does not write the draft back.
        if (const auto& draft = state_->draft()) state_->updateDraft(draft->copyWith({.facePan = on}));
    });
    analyseButton_ = iconButton(QStringLiteral("refresh"), QStringLiteral("analyseButton"));
    // The button calls commitAndSave and no analysis directly; refreshFaceRow enables it just
    // while face paths are missing and the reel is not busy.
    connect(analyseButton_, &QToolButton::clicked, this, [this] { state_->commitAndSave().onFailed([] {}); });
    row->addWidget(faceIcon_);
    row->addWidget(faceText_, 1);
    row->addWidget(followAgain_);
    row->addWidget(panChip_);
    row->addWidget(analyseButton_);
    return faceRow_;
}

// Stacks the page from top to bottom: actions, quick entry editor, rows or empty view, issues,
// jobs and the last rendered file. The trailing stretch keeps them at the top when the page is
// taller than its content.
QWidget* ReelPane::buildSegmentsPage() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from the tabs straight to the actions
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 8);
    column->setSpacing(8);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    aiButton_ = new QPushButton(shellIcon(QStringLiteral("auto_awesome"), kAccentIcon), QStringLiteral("AI"));
    aiButton_->setObjectName(QStringLiteral("aiSuggestButton"));
    aiButton_->setFlat(true);
    connect(aiButton_, &QPushButton::clicked, this, &ReelPane::openAiSuggestions);
    clipListToggle_ = new QPushButton;
    clipListToggle_->setObjectName(QStringLiteral("clipListToggle"));
    clipListToggle_->setFlat(true);
    connect(clipListToggle_, &QPushButton::clicked, this, [this] {
        const bool open = !state_->clipListShown();
        state_->setClipListShown(open);
        // The text is made from the reel just when the field is empty, so lines typed earlier are
        // still there after closing and opening the editor.
        if (open && state_->clipListText().isEmpty()) state_->refreshClipListText();
        if (open) {
            // Typing goes on after what is written.
            clipListField_->setFocus();
            clipListField_->moveCursor(QTextCursor::End);
        }
    });
    actions->addWidget(aiButton_);
    actions->addWidget(clipListToggle_);
    column->addLayout(actions);

    clipListEditor_ = new QWidget;
    clipListEditor_->setObjectName(QStringLiteral("clipListEditor"));
    auto* editor = new QVBoxLayout(clipListEditor_);
    editor->setContentsMargins(0, 0, 0, 0);
    auto* pickerRow = new QHBoxLayout;
    clipSourceLabel_ = plainLabel();
    clipSourcePicker_ = new QComboBox;
    clipSourcePicker_->setObjectName(QStringLiteral("clipListSourcePicker"));
    // Sizes the picker by a fixed number of characters, so that a long source title does not widen
    // the pane.
    clipSourcePicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    clipSourcePicker_->setMinimumContentsLength(12);
    clipSourceLabel_->setBuddy(clipSourcePicker_);
    // The activated signal comes from a choice by the user and not from code, so refilling the
    // picker in refreshClipList cannot select a source.
    connect(clipSourcePicker_, &QComboBox::activated, this, [this](int index) {
        const QString id = clipSourcePicker_->itemData(index).toString();
        if (!id.isEmpty()) state_->selectSource(id);
    });
    pickerRow->addWidget(clipSourceLabel_);
    pickerRow->addWidget(clipSourcePicker_, 1);
    editor->addLayout(pickerRow);
    clipListLabel_ = plainLabel();
    clipListLabel_->setWordWrap(true);
    clipListLabel_->setProperty("role", QStringLiteral("secondary"));
    editor->addWidget(clipListLabel_);
    clipListField_ = new QPlainTextEdit;
    clipListField_->setObjectName(QStringLiteral("clipListField"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    clipListField_->setFont(mono);
    // Tab leaves the field instead of writing a tab into it, so the keyboard can reach the buttons
    // below.
    clipListField_->setTabChangesFocus(true);
    clipListField_->setMinimumHeight(110);
    clipListLabel_->setBuddy(clipListField_);
    // Hands the whole text to the state at each edit. refreshClipList finds the same text there
    // and leaves the field alone.
    connect(clipListField_, &QPlainTextEdit::textChanged, this,
            [this] { state_->setClipListText(clipListField_->toPlainText()); });
    editor->addWidget(clipListField_);
    clipListErrors_ = plainLabel();
    clipListErrors_->setObjectName(QStringLiteral("clipListErrors"));
    clipListErrors_->setWordWrap(true);
    QFont small = clipListErrors_->font();
    small.setPixelSize(12);
    clipListErrors_->setFont(small);
    theme::setTextColour(clipListErrors_, theme::error);
    editor->addWidget(clipListErrors_);
    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch(1);
    replaceButton_ = new QPushButton;
    replaceButton_->setObjectName(QStringLiteral("replaceButton"));
    replaceButton_->setFlat(true);
    // The argument tells replacing from adding: true here, false for the add button.
    connect(replaceButton_, &QPushButton::clicked, this, [this] { state_->applyClipList(true); });
    appendButton_ = new QPushButton;
    appendButton_->setObjectName(QStringLiteral("appendButton"));
    appendButton_->setProperty("role", QStringLiteral("filled"));
    connect(appendButton_, &QPushButton::clicked, this, [this] { state_->applyClipList(false); });
    applyRow->addWidget(replaceButton_);
    applyRow->addWidget(appendButton_);
    editor->addLayout(applyRow);
    column->addWidget(clipListEditor_);

    rowsHost_ = new RowsHost(this);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    column->addWidget(rowsHost_);

    emptyAction_ = new QPushButton(shellIcon(QStringLiteral("subtitles")), QString());
    emptyAction_->setObjectName(QStringLiteral("toTranscript"));
    connect(emptyAction_, &QPushButton::clicked, this,
            [this] { state_->setTab(ClippingWorkspaceState::PaneTab::transcript); });
    // The button is handed to the empty view, which shows it with its texts; the member stays in
    // use for its translation.
    emptySegments_ = new EmptyStateView(shellIcon(QStringLiteral("playlist_add")), QString(), QString(), emptyAction_);
    column->addWidget(emptySegments_);

    issuesLayout_ = new QVBoxLayout;
    issuesLayout_->setSpacing(4);
    column->addLayout(issuesLayout_);

    // Shows just this reel's render and analysis jobs. The reel id is read once, when the page is
    // built, and the queue may be null here.
    jobsStrip_ = new ProjectJobsStrip(queue_, state_->reelId(), std::set<JobKind>{JobKind::render, JobKind::analyze});
    column->addWidget(jobsStrip_);

    renderedRow_ = new QWidget;
    renderedRow_->setObjectName(QStringLiteral("renderedRow"));
    auto* rendered = new QHBoxLayout(renderedRow_);
    rendered->setContentsMargins(0, 0, 0, 0);
    rendered->addWidget(iconLabel(QStringLiteral("check_circle"), theme::green, 18), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    renderedTitle_ = plainLabel();
    renderedTitle_->setProperty("role", QStringLiteral("subtitle"));
    renderedPath_ = new LineClampLabel(QString(), 2);
    renderedPath_->setProperty("role", QStringLiteral("secondary"));
    texts->addWidget(renderedTitle_);
    texts->addWidget(renderedPath_);
    rendered->addLayout(texts, 1);
    revealButton_ = iconButton(QStringLiteral("folder_open"), QStringLiteral("revealButton"));
    connect(revealButton_, &QToolButton::clicked, this, [this] {
        // refreshRendered empties the path when the file is not there, so the test keeps a click
        // from opening an empty path.
        if (!renderedFile_.isEmpty()) services_.reveal(renderedFile_);
    });
    rendered->addWidget(revealButton_, 0, Qt::AlignTop);
    column->addWidget(renderedRow_);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Sets the texts that do not depend on the draft. Labels with counts, the names in the dropdowns
// and the quick entry texts are set by the refresh methods, so a change of language has to run
// both.
void ReelPane::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    aspectChoice_->setTooltipText(l10n->aspectRatio());
    reframeChoice_->setTooltipText(l10n->reframeLabel());
    limitChoice_->setTooltipText(l10n->durationLimit());
    snapChip_->setText(l10n->snapWords());
    aiPlaceButton_->setToolTip(l10n->aiPlaceCropSubject());
    followAgain_->setText(l10n->followFacesAgain());
    panChip_->setText(l10n->glide());
    analyseButton_->setToolTip(l10n->analyzeFacesRemainingSegments());
    aiButton_->setToolTip(l10n->withAi());
    clipSourceLabel_->setText(l10n->defaultSourceForLines());
    appendButton_->setText(l10n->addAction());
    emptySegments_->setTitle(l10n->noSegmentsYet());
    emptySegments_->setMessage(l10n->markInOutThenPress());
    emptyAction_->setText(l10n->pickFromTranscript());
    renderedTitle_->setText(l10n->lastRender());
    revealButton_->setToolTip(l10n->revealFileIn(tooltexts::fileManagerName(*l10n)));
    const auto buttons = tabs_->buttons();
    // Index 0 is the transcript and 1 the segments, in the order given to setSegments. Another
    // number of buttons leaves the icons unset.
    if (buttons.size() == 2) {
        buttons[0]->setIcon(shellIcon(QStringLiteral("subtitles")));
        buttons[1]->setIcon(shellIcon(QStringLiteral("list")));
    }
}

// --- showing the state -------------------------------------------------------------------------

void ReelPane::refresh() {
    // The settings, tabs, clip list, segments and issues methods read the draft or the state
    // without a check and depend on this one. The three that signals call directly, for faces,
    // transcript and rendered file, test for themselves.
    if (!state_ || !state_->draft()) return;
    refreshSettings();
    refreshFaceRow();
    refreshTabs();
    refreshTranscript();
    refreshClipList();
    refreshSegments();
    refreshIssues();
    refreshRendered();
}

// No value means the face paths are not known yet, an empty set that there are none; the face row
// counts zero ready in both cases. An unchanged set returns early and spares the redraw.
void ReelPane::setFacePathIds(std::optional<QSet<QString>> ids) {
    if (ids == facePathIds_) return;
    facePathIds_ = std::move(ids);
    refreshFaceRow();
}

ReelPane::Tab ReelPane::shownTab() const {
    switch (state_ ? state_->tab() : ClippingWorkspaceState::PaneTab::automatic) {
    case ClippingWorkspaceState::PaneTab::transcript: return Tab::transcript;
    case ClippingWorkspaceState::PaneTab::segments: return Tab::segments;
    case ClippingWorkspaceState::PaneTab::automatic: break;
    }
    // In automatic mode the content decides: a reel with segments opens on them, an empty one on
    // the transcript, where segments can be picked. A missing state or draft also gives the
    // transcript.
    const bool hasSegments = state_ && state_->draft() && !state_->draft()->segments.empty();
    return hasSegments ? Tab::segments : Tab::transcript;
}

void ReelPane::refreshSettings() {
    const ReelDraft& draft = *state_->draft();
    const auto l10n = AppLocalizations::of(this);
    QList<std::pair<QVariant, QString>> aspects, modes, limits;
    for (ReelAspect a : enumValues<ReelAspect>()) aspects.append({enumName(a), aspectEntryText(a)});
    for (ReframeMode m : enumValues<ReframeMode>()) {
        modes.append({enumName(m), enumLabel(QStringLiteral("ReframeMode"), enumName(m)).value_or(label(m))});
    }
    for (PlatformLimit p : enumValues<PlatformLimit>()) {
        const QString name = enumLabel(QStringLiteral("PlatformLimit"), enumName(p)).value_or(label(p));
        limits.append({enumName(p), platformLimitChoiceText(p, name)});
    }
    // The entries are set anew at each refresh, so their names follow the language, and the
    // current value is passed along with them.
    aspectChoice_->setEntries(aspects, enumName(draft.aspect));
    reframeChoice_->setEntries(modes, enumName(draft.reframe));
    limitChoice_->setEntries(limits, enumName(state_->limit()));

    const bool canSnap = state_->hasWordIndex();
    // Without a word index the chip shows unchecked and disabled although the user's choice may be
    // on. Were the signal let through, that display would be stored as the choice and snapping
    // would stay off once a transcript arrives.
    QSignalBlocker block(snapChip_);
    snapChip_->setChecked(state_->snapToWordsOn() && canSnap);
    snapChip_->setEnabled(canSnap);
    snapChip_->setToolTip(canSnap ? l10n->cutsNeverLandMiddle() : l10n->snapNeedsTranscript());
    // Placing the crop by AI is offered just in the manual mode.
    aiPlaceButton_->setVisible(draft.reframe == ReframeMode::manual);
}

// An analysis counts for as long as isJobActive says so, a render just while it is running.
// Without a queue the reel is not busy, which leaves the analyse button usable.
bool ReelPane::reelBusy() const {
    if (!queue_ || !state_) return false;
    for (const JobSnapshot& job : queue_->snapshotsFor(state_->reelId())) {
        if (job.kind == JobKind::analyze && isJobActive(job)) return true;
        if (job.kind == JobKind::render && job.status == JobStatus::running) return true;
    }
    return false;
}

void ReelPane::refreshFaceRow() {
    if (!state_ || !state_->draft()) return;
    const ReelDraft& draft = *state_->draft();
    const bool shown = followsFaces(draft.reframe);
    faceRow_->setVisible(shown);
    if (!shown) return;
    const auto l10n = AppLocalizations::of(this);
    qint64 n = 0;
    qint64 k = 0;
    for (const ReelSegment& s : draft.segments) {
        // Segments placed by hand need no face path, and an empty or reversed range has no picture
        // to analyse. Of five segments, one by hand and one with equal start and end, three count
        // for n; if two of those have a path, k is 2 and one is still open.
        if (s.multicam || s.endMs <= s.startMs) continue;
        ++n;
        if (facePathIds_ && facePathIds_->contains(s.id)) ++k;
    }
    const bool busy = reelBusy();
    QString text;
    // Has to be tested before k == n, which also holds for 0 and 0 and would report faces as ready
    // where there is nothing to analyse.
    if (n == 0) {
        // Nothing to analyse: no segments yet, or every one placed by hand.
        text = draft.segments.empty() ? l10n->noSegmentsYet() : l10n->allSegmentsUseManual();
    } else if (k == n) {
        // Every segment has its face path: whatever still runs for the reel (a render, a job of
        // another draft's shape) is no face analysis of this one.
        text = l10n->facesSegmentsReady(n);
    } else if (busy) {
        text = l10n->analyzingFacesSegmentsReady(k, n);
    } else {
        text = l10n->facesSegmentsAnalyzed(k, n);
    }
    faceText_->setText(text);
    // Green needs at least one segment with nothing open; a reel without countable segments keeps
    // the accent colour.
    faceIconColour_ = (n >= 1 && k == n) ? theme::green : theme::accent;
    faceIcon_->setPixmap(shellIcon(QStringLiteral("face"), faceIconColour_).pixmap(18, 18));
    const auto selected = state_->selectedSegment();
    followAgain_->setVisible(selected && selected->multicam);
    {
        // Without the block, showing another draft's value would run the chip's handler and write
        // to the draft.
        QSignalBlocker block(panChip_);
        panChip_->setChecked(draft.facePan);
    }
    panChip_->setToolTip(draft.facePan ? l10n->cropGlidesSmoothlyNext() : l10n->cropJumpsStraightNext());
    // With no countable segments k equals n as well, so the button is disabled then too.
    analyseButton_->setEnabled(!busy && k != n);
}

void ReelPane::refreshTabs() {
    const auto l10n = AppLocalizations::of(this);
    const qint64 count = qint64(state_->draft()->segments.size());
    tabs_->setLabels({l10n->transcriptLabel(), l10n->segmentsWithCount(count)});
    const Tab tab = shownTab();
    // Without the block, showing the automatic tab could come back as a tap and be stored as the
    // user's explicit choice.
    QSignalBlocker block(tabs_);
    tabs_->setValue(tab == Tab::transcript ? QStringLiteral("transcript") : QStringLiteral("segments"));
    pages_->setCurrentWidget(tab == Tab::transcript ? transcriptPage_ : segmentsPage_);
}

// Keeps the transcript query on the current source. refreshTranscript calls it each time, so an
// unchanged source returns at once and the running query stays.
void ReelPane::watchTranscript() {
    const std::optional<QString> id = state_->currentSourceId();
    if (id == watchedTranscriptId_) return;
    // Stored before the query is made: if making it throws, it is not tried again until the source
    // changes.
    watchedTranscriptId_ = id;
    transcriptQuery_.reset();
    if (!id) return;
    try {
        auto query = transcriptByAssetProvider(container_, *id);
        transcriptQuery_ = query;
        connect(query.get(), &WatchedQueryBase::changed, this, [this] { refreshTranscript(); });
    } catch (...) {
        transcriptQuery_.reset();
    }
}

// Shows the transcript panel for a source with a transcript and the source panel for one without.
// The view is rebuilt when the source changes or a transcript appears or goes; otherwise the
// existing one is kept and given the new transcript.
void ReelPane::refreshTranscript() {
    if (!state_) return;
    watchTranscript();
    const std::optional<MediaAsset> source = state_->currentSource();
    // The cast relies on watchTranscript, which assigns this pointer from
    // transcriptByAssetProvider and nothing else.
    auto* query = static_cast<QueryFamilies::TranscriptQuery*>(transcriptQuery_.get());
    const bool known = query && query->hasValue();
    const std::optional<Transcript> transcript = known ? *query->value() : std::nullopt;
    // Two questions are kept apart: whether the query has answered, and whether its answer holds a
    // transcript. A source without one is known and gets the source panel.
    const bool wantsText = known && transcript.has_value();
    const bool sameSource = source && transcriptSourceId_ == source->id;
    if (!source || !known) {
        // Nothing to show until the source's transcript has been read.
        if (!source && transcriptView_) {
            delete transcriptView_;
            transcriptView_ = nullptr;
            transcriptSourceId_.reset();
        }
        // While a new source's transcript is still being read, the former view stays in place, so
        // the page does not flash empty. The view is removed here just when there is no source at
        // all.
        return;
    }
    if (sameSource && transcriptView_ && wantsText == transcriptViewHasText_) {
        // The cast succeeds for the text panel alone, and that panel is in place here just when
        // the transcript has a value, so reading it is valid.
        if (auto* panel = qobject_cast<TranscriptPanel*>(transcriptView_)) panel->setTranscript(*transcript);
        return;
    }
    delete transcriptView_;
    transcriptView_ = nullptr;
    transcriptSourceId_ = source->id;
    transcriptViewHasText_ = wantsText;
    if (wantsText) {
        TranscriptPanel::Services services;
        services.transcripts = container_.read(transcriptRepositoryProvider).get();
        auto whisper = container_.read(whisperServiceProvider);
        // The lambda holds its own copy of the service handle, so the service can be used after
        // this method has returned.
        services.writeFile = [whisper](const Transcript& t, TranscriptFormat format, const QString& path) {
            return whisper->writeTranscriptFile(t, format, path);
        };
        // The panel may call back later; the guarded pointer turns a call after the pane is gone
        // into a no-op that still answers with a finished future.
        QPointer<ReelPane> self(this);
        auto onClip = [self](SegmentType type, qint64 start, qint64 end, const QString& segmentLabel) {
            if (self && self->state_ && self->state_->draft()) {
                // Adding from the transcript keeps the transcript in view.
                self->state_->setTab(ClippingWorkspaceState::PaneTab::transcript);
                // Comes after setTab: in automatic mode the first added segment would make
                // shownTab switch to the segments.
                self->state_->addSegment(type, start, end, segmentLabel);
                self->services_.notice(AppLocalizations::of(self)->addedToReel(self->state_->draft()->title));
            }
            return QtFuture::makeReadyFuture();
        };
        transcriptView_ = new TranscriptPanel(*source, *transcript, state_->player(), std::move(services), onClip,
                                              transcriptPage_);
    } else {
        transcriptView_ = new TranscriptSourcePanel(container_, *source, transcriptPage_);
    }
    transcriptLayout_->addWidget(transcriptView_, 1);
}

TranscriptPanel* ReelPane::transcriptPanel() const { return qobject_cast<TranscriptPanel*>(transcriptView_); }

TranscriptSourcePanel* ReelPane::transcriptSourcePanel() const {
    return qobject_cast<TranscriptSourcePanel*>(transcriptView_);
}

// Brings the quick entry editor in line with the state. From two sources on it also offers the
// source picker, and its hint and replace button use the wording for several sources.
void ReelPane::refreshClipList() {
    const auto l10n = AppLocalizations::of(this);
    const bool open = state_->clipListShown();
    clipListToggle_->setText(l10n->quickEntry());
    clipListToggle_->setIcon(shellIcon(open ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard")));
    clipListEditor_->setVisible(open);
    const QList<MediaAsset>& sources = state_->sources();
    const bool several = sources.size() >= 2;
    clipSourceLabel_->setVisible(several);
    clipSourcePicker_->setVisible(several);
    if (several) {
        QSignalBlocker block(clipSourcePicker_);
        clipSourcePicker_->clear();
        for (int i = 0; i < sources.size(); ++i) {
            // Titles are numbered from 1, the count by which a line can name its source, as in the
            // placeholder's @2.
            clipSourcePicker_->addItem(numberedSourceTitle(i + 1, displayTitle(sources[i]), int(sources.size())),
                                       sources[i].id);
        }
        // The source chosen for the lines goes first, then the one open in the player's place. An
        // id that is not in the list gives index -1, which shows no choice.
        const std::optional<QString> shown =
            state_->clipListSourceId() ? state_->clipListSourceId() : state_->currentSourceId();
        clipSourcePicker_->setCurrentIndex(shown ? clipSourcePicker_->findData(*shown) : -1);
    }
    clipListLabel_->setText(several ? l10n->oneSegmentPerLineWrite() : l10n->oneSegmentPerLine());
    clipListField_->setPlaceholderText(
        several ? QStringLiteral("Hook 05:00 - 05:05\nClip 1 01:12 - 01:40\nClip 2 @2 03:02 - 03:30.250")
                : QStringLiteral("Hook 05:00 - 05:05\nClip 1 01:12 - 01:40\nClip 2 03:02 - 03:30.250"));
    replaceButton_->setText(several ? l10n->replaceTheseSourcesSegments() : l10n->replaceAllSegments());
    replaceButton_->setToolTip(several ? l10n->replacesOnlySegmentsSources() : l10n->replacesAllSegmentsReel());
    // Setting the text moves the cursor to the start and clears the undo history, so it is done
    // just when the state's text differs from the field's, not after each typed letter.
    if (clipListField_->toPlainText() != state_->clipListText()) {
        QSignalBlocker block(clipListField_);
        clipListField_->setPlainText(state_->clipListText());
    }
    QStringList lines;
    // Before a first parse there is no result and the error label stays hidden.
    if (const auto& parse = state_->lastParse()) {
        for (const ClipListError& e : parse->errors) lines << l10n->lineError(e.line, e.message);
    }
    clipListErrors_->setText(lines.join(QLatin1Char('\n')));
    clipListErrors_->setVisible(!lines.isEmpty());
}

// Gives the rows in the order shown, which the hash itself does not keep. refreshSegments sees to
// it that each id in rowOrder_ has a row.
QList<SegmentListRow*> ReelPane::segmentRows() const {
    QList<SegmentListRow*> out;
    for (const QString& id : rowOrder_) out << rows_.value(id);
    return out;
}

// Matches the rows to the segments by id: known rows get new input, new segments get a row, and
// rows without a segment go. Reusing rows keeps the focus and a running drag on the same widget
// while the values around it change.
void ReelPane::refreshSegments() {
    const ReelDraft& draft = *state_->draft();
    const std::vector<ReelSegment> segments = draft.orderedSegments();
    const QList<ClipIssue> issues = state_->issues();
    const QList<MediaAsset>& sources = state_->sources();
    emptySegments_->setVisible(segments.empty());
    rowsHost_->setVisible(!segments.empty());

    QList<QString> order;
    const std::vector<std::optional<int>> numbers = clipNumbers(segments);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ReelSegment& s = segments[i];
        SegmentListRowInput input;
        // The place in reel order, hooks first, not in stored order. Dragging and the Alt keys
        // pass this index to moveSegment.
        input.index = int(i);
        input.segment = s;
        input.clipNumber = numbers[i];
        if (sources.size() >= 2) {
            for (int n = 0; n < sources.size(); ++n) {
                if (sources[n].id == s.assetId) {
                    input.sourceLabel = numberedSourceTitle(n + 1, displayTitle(sources[n]), int(sources.size()));
                }
            }
        }
        input.selected = state_->selectedSegmentId() == s.id;
        // Hands the row the issues with its own id; those without an id are shown below the list
        // by refreshIssues.
        for (const ClipIssue& issue : issues) {
            if (issue.segmentId == s.id) input.issues << issue;
        }
        SegmentListRow* row = rows_.value(s.id);
        if (!row) {
            // The actions outlive this loop, so they hold a copy of the id and not the segment.
            // They look the segment up through the state at the time of the click.
            const QString id = s.id;
            SegmentListRowActions actions;
            actions.select = [this, id] { state_->selectSegment(id); };
            actions.play = [this, id] { state_->playSegment(id); };
            actions.setStartFromPlayer = [this, id] { state_->setStartFromPlayer(id); };
            actions.setEndFromPlayer = [this, id] { state_->setEndFromPlayer(id); };
            actions.duplicate = [this, id] { state_->duplicateSegment(id); };
            actions.remove = [this, id] { state_->removeSegment(id); };
            actions.change = [this](const ReelSegment& changed) { state_->replaceSegment(changed); };
            row = new SegmentListRow(input, actions);
            // Brings the row's key presses to eventFilter, where Alt with an arrow key moves it.
            row->installEventFilter(this);
            connect(row, &SegmentListRow::dragStarted, this, [this, row](int index) {
                auto* drag = new QDrag(row);
                auto* mime = new QMimeData;
                mime->setData(QString::fromLatin1(kRowMime), QByteArray::number(index));
                drag->setMimeData(mime);
                drag->setPixmap(row->grab().scaledToWidth(qMin(row->width(), 320), Qt::SmoothTransformation));
                // Runs its own event loop until the drop, so the move and a refresh can happen
                // before this call returns. Qt disposes of the drag object afterwards.
                drag->exec(Qt::MoveAction);
            });
            rows_.insert(s.id, row);
        } else {
            row->setInput(input);
        }
        order << s.id;
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!order.contains(it.key())) {
            // Deleted later and not at once, because this refresh may have been started by the
            // row's own remove action, which is then still running.
            it.value()->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // The layout is touched just when the order changed. Taking the rows out and adding them again
    // in sequence gives the new order; for a row that is not in the layout yet, the removal has no
    // effect.
    if (order != rowOrder_) {
        for (const QString& id : order) rowsLayout_->removeWidget(rows_.value(id));
        for (const QString& id : order) rowsLayout_->addWidget(rows_.value(id));
        rowOrder_ = order;
    }
}

void ReelPane::moveRow(int from, int to) {
    if (state_) state_->moveSegment(from, to);
}

// Watches the segment rows, on which refreshSegments installs it. Other events and other keys go
// on to the base class.
bool ReelPane::eventFilter(QObject* watched, QEvent* event) {
    // Alt+Up and Alt+Down move the focused row: the list can be ordered without a mouse.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            if (auto* row = qobject_cast<SegmentListRow*>(watched)) {
                const int from = row->input().index;
                const int to = from + (key->key() == Qt::Key_Up ? -1 : 1);
                // Read before the move, since the refresh that follows may remove this row. The
                // row is then looked up again by its id, so the focus goes with the segment and
                // the key can be pressed repeatedly.
                const QString id = row->segmentId();
                moveRow(from, to);
                if (SegmentListRow* moved = rows_.value(id)) moved->setFocus();
                // Marks the key as used, so the row does not handle it as well.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<QLabel*> ReelPane::issueLabels() const { return issueLabels_; }

// Shows the issues of the reel as a whole, such as a missing hook or a total over the limit.
// Issues with a segment id appear on their rows instead.
void ReelPane::refreshIssues() {
    QList<ClipIssue> whole;
    // Without segments the empty view already says what is missing.
    const bool empty = state_->draft()->segments.empty();
    for (const ClipIssue& issue : state_->issues()) {
        if (!issue.segmentId && !empty) whole << issue;
    }
    // A layout item does not own its widget, so both are deleted. The icon and text go with the
    // row widget, which is why the list of labels is cleared right after.
    while (QLayoutItem* item = issuesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
    issueLabels_.clear();
    for (const ClipIssue& issue : whole) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const bool error = issue.level == IssueLevel::error;
        line->addWidget(iconLabel(error ? QStringLiteral("error_outline") : QStringLiteral("warning"),
                                  error ? theme::error : theme::orange, 16),
                        0, Qt::AlignTop);
        auto* text = plainLabel(issue.message);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        issuesLayout_->addWidget(row);
        issueLabels_ << text;
    }
}

// Looks up this reel's last render among the project's reels. The path is emptied first, so a reel
// that is gone, was not rendered or lost its file leaves the row hidden and the reveal button
// without effect.
void ReelPane::refreshRendered() {
    renderedFile_.clear();
    auto* query = static_cast<QueryFamilies::ReelSummaries*>(reelsQuery_.get());
    if (query && query->hasValue() && state_) {
        for (const ReelSummary& reel : *query->value()) {
            // The file is looked for again at each refresh, since it may have been moved or
            // deleted after the path was stored.
            if (reel.id == state_->reelId() && reel.lastRenderPath && !reel.lastRenderPath->isEmpty() &&
                QFileInfo::exists(*reel.lastRenderPath)) {
                renderedFile_ = *reel.lastRenderPath;
            }
        }
    }
    // A path reads left to right on every page, its date before its time even after Arabic letters.
    renderedPath_->setFullText(renderedFile_.isEmpty() ? QString() : displayPath(renderedFile_));
    renderedRow_->setVisible(!renderedFile_.isEmpty());
}

// --- actions -----------------------------------------------------------------------------------

void ReelPane::openAiSuggestions() {
    if (!state_ || !services_.openAiSuggestions) return;
    // The answer can come after the workspace has closed; the guarded pointer then drops the
    // suggestion. The callback refers to the state and not to the pane, so it works without the
    // pane.
    QPointer<ClippingWorkspaceState> state(state_);
    services_.openAiSuggestions(window(), state_->projectId(), state_->currentSourceId(),
                                [state](const MediaAsset& source, const ReelSuggestion& suggestion, bool replace) {
                                    // Uses the source that the suggestion was made for, which may
                                    // no longer be the current one.
                                    if (state) state->addSuggestion(source.id, suggestion, replace);
                                });
}

void ReelPane::showEvent(QShowEvent* event) {
    // Built before it was placed in the window: the texts follow the window's language.
    retranslate();
    // Also brings in what changed in the state while the pane was hidden.
    refresh();
    QWidget::showEvent(event);
}

void ReelPane::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Needed after retranslate, because labels with counts and the names in the dropdowns are
        // written by the refresh methods.
        refresh();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
