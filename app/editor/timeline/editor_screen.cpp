/*
 * Builds and runs the editor page of one reel as a stack of loading, not-found, load-failed and
 * editor views. The screen state holds the session; its change signal leads to a refresh that
 * picks the view, builds the editor once the first controller exists and pushes playhead,
 * captions, assets and preferences into the widgets. The widgets report back through callbacks
 * that check that the state is still there before calling it. Order matters at both ends: the
 * action hooks are set before the session is attached, and on destruction signals are cut and the
 * timeline is detached before the state is disposed.
 */
#include "app/editor/timeline/editor_screen.h"

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/timecode.h"
#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/editor/panels/asset_tile.h"
#include "app/editor/timeline/editor_template_actions.h"
#include "app/editor/panels/audio/editor_tools_panel.h"
#include "app/editor/panels/audio/mic_recorder_dialog.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/captions/font_library.h"
#include "app/editor/panels/captions/caption_translation_panel.h"
#include "app/editor/panels/captions/text_clip_inspector.h"
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/timeline/preview_column.h"
#include "app/player/player_view.h"
#include "app/editor/preview/transport_bar.h"
#include "app/editor/preview/asset_drag.h"
#include "app/editor/timeline/editor_context_menu.h"
#include "app/editor/timeline/editor_focus_frame.h"
#include "app/editor/timeline/editor_screen_reel.h"
#include "app/editor/timeline/editor_key_map.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/platform/platform_plugins.h"
#include "app/render/render_options_prompt.h"
#include "app/render/render_service.h"
#include "app/tools/media_file_providers.h"
#include "app/tools/tool_providers.h"
#include "app/tools/waveform_provider.h"
#include "app/ui/focus_ring.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/resizable_pane.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {

// One file through the desktop's file selector (a plain file dialog when there is none); none when
// cancelled or when the page is gone before an answer.
QFuture<std::optional<QString>> pickOneFile(QWidget* context, const QString& label, const QStringList& extensions) {
    // The plugin's selector takes no parent widget, so it is tried before the context is looked
    // at; a null context only matters for the dialog below. The last argument, false, asks for a
    // single file.
    if (FileSelectorPlugin* files = fileSelectorPlugin()) {
        return files->openFiles(label, {FileTypeFilter{label, extensions}}, QString(), false)
            .then([](const QStringList& paths) -> std::optional<QString> {
                if (paths.isEmpty()) return std::nullopt;
                return paths.first();
            });
    }
    // QPromise cannot be copied, and two handlers need it, so it is shared. It lives until the
    // last handler is gone, which may be long after this function has returned.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    const QFuture<std::optional<QString>> answer = promise->future();
    // The page went away before the question was put: the future is completed at once, so a caller
    // waiting on it is not left hanging.
    if (context == nullptr) {
        promise->addResult(std::nullopt);
        promise->finish();
        return answer;
    }
    // With the label "Audio" and the extensions wav and mp3 the name filter becomes "Audio (*.wav
    // *.mp3)".
    QStringList patterns;
    for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
    auto* dialog = new QFileDialog(context, label);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A dialog that is closed normally sends finished and is then destroyed because of
    // WA_DeleteOnClose, so both handlers run. The shared flag lets only the first of them write
    // the result and finish the promise.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise, answered](int result) {
        if (*answered) return;
        *answered = true;
        const QStringList chosen = dialog->selectedFiles();
        promise->addResult(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional<QString>(chosen.first())
                                                                            : std::nullopt);
        promise->finish();
    });
    // A dialog that goes with its page answers none.
    QObject::connect(dialog, &QObject::destroyed, [promise, answered] {
        if (*answered) return;
        *answered = true;
        promise->addResult(std::nullopt);
        promise->finish();
    });
    // open() returns at once, so the caller gets a future that is still unfinished while the
    // dialog is on the screen.
    dialog->open();
    return answer;
}

// The open-file dialog for several files of the extensions under one type label; empty when cancelled.
QFuture<QStringList> pickSeveralFiles(QWidget* context, const QString& label, const QStringList& extensions) {
    // Here true asks for several files, and the list is passed on as it comes, since an empty list
    // already means that nothing was chosen.
    if (FileSelectorPlugin* files = fileSelectorPlugin()) {
        return files->openFiles(label, {FileTypeFilter{label, extensions}}, QString(), true);
    }
    if (context == nullptr) return QtFuture::makeReadyFuture(QStringList());
    QStringList patterns;
    for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    const QFuture<QStringList> answer = promise->future();
    auto* dialog = new QFileDialog(context, label);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The same once-only flag as in pickOneFile: closing the dialog also destroys it, and the
    // promise may be finished only once.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise, answered](int result) {
        if (*answered) return;
        *answered = true;
        promise->addResult(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        promise->finish();
    });
    QObject::connect(dialog, &QObject::destroyed, [promise, answered] {
        // Reached without an answer only when the dialog is deleted together with its page; the
        // waiting flow then gets an empty list.
        if (*answered) return;
        *answered = true;
        promise->addResult(QStringList());
        promise->finish();
    });
    dialog->open();
    return answer;
}

// The templates menu's glyph: two cards, the front one over the back one, with a diamond on it.
QIcon styleGlyph() {
    // Drawn at 48 pixels and shown at an icon size of 22, so the pen of 3.5 ends up about 1.6
    // pixels wide.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawRoundedRect(QRectF(17, 6, 23, 30), 4, 4);
    const QRectF front(8, 12, 23, 30);
    // The front card hides the back one where they overlap.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear mode erases to transparency whatever the colour, but a brush is needed so that the
    // inside is erased and not just the outline. The erased card is two pixels larger on each
    // side, from 6 to 33 across and 10 to 44 down, which leaves a gap round the front card.
    p.setBrush(Qt::black);
    p.drawRoundedRect(front.adjusted(-2, -2, 2, 2), 5, 5);
    // Normal painting must be restored before the front card is drawn, or its outline would be
    // erased as well.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(front, 4, 4);
    QPainterPath diamond;
    // The diamond is centred on the front card: 8 + 23 / 2 = 19.5 across and 12 + 30 / 2 = 27
    // down.
    diamond.moveTo(19.5, 20);
    diamond.lineTo(25, 27);
    diamond.lineTo(19.5, 34);
    diamond.lineTo(14, 27);
    diamond.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(diamond);
    return QIcon(pix);
}

// Makes a button without a text; retranslate() sets it, so that a change of language needs no
// rebuilding.
QPushButton* textButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFocusPolicy(Qt::StrongFocus);
    // An auto-default button inside a dialog would react to Enter pressed in another field.
    button->setAutoDefault(false);
    // A button that waits (export of an empty reel) looks switched off.
    button->setStyleSheet(QStringLiteral("QPushButton:disabled { color: rgba(255,255,255,90); }"));
    return button;
}

}  // namespace

// ---------------------------------------------------------------- construction

EditorScreen::EditorScreen(ProviderContainer& container, const QString& projectId, const QString& reelId,
                           QWidget* parent)
    : EditorScreen(container, projectId, reelId, PlayerController::create(), {}, parent) {}

// The constructor that does the work; the shorter one passes a real player and no hooks. The
// player's ownership moves on to the state, and the container is kept by reference, so it must
// outlive the page.
EditorScreen::EditorScreen(ProviderContainer& container, const QString& projectId, const QString& reelId,
                           std::unique_ptr<PlayerController> player, EditorScreenState::ActionHooks hooks,
                           QWidget* parent)
    : QWidget(parent), container_(container), projectId_(projectId), reelId_(reelId) {
    setObjectName(QStringLiteral("EditorScreen"));
    // Fetched before the state is made, whose getter hands out this object. The getter reads the
    // member on each call, so it follows retranslate() when that replaces the texts.
    l10n_ = AppLocalizations::of(this);
    state_ = new EditorScreenState([this](const QString& text) { notify(text, false); },
                                   [this]() -> const AppLocalizations* { return l10n_.get(); });
    state_->setErrorNotice([this](const QString& text) { notify(text, true); });
    {
        // What the caller gives stands in for the application's own (tests); the rest is real.
        EditorScreenState::ActionHooks real = applicationHooks();
        // Replaces a hook only when the caller gave one: with just "go" filled in, the other five
        // keep the application's version.
        const auto take = [](auto& mine, auto& given) {
            if (given) mine = std::move(given);
        };
        take(real.pickFile, hooks.pickFile);
        take(real.runWithErrorNotice, hooks.runWithErrorNotice);
        take(real.go, hooks.go);
        take(real.askRenderOptions, hooks.askRenderOptions);
        take(real.showExport, hooks.showExport);
        take(real.recordVoiceOverDialog, hooks.recordVoiceOverDialog);
        state_->setActionHooks(std::move(real));
    }
    state_->attachSession(&container_, projectId_, reelId_, std::move(player));
    registerTemplateActions(state_, this, container_, [this](const QString& text, bool error) { notify(text, error); });

    // The views must exist before changed is connected, because refresh() works on the stack and
    // its pages.
    buildStates();
    connect(state_, &EditorScreenState::changed, this, &EditorScreen::refresh);
    if (PlayerController* p = state_->player()) {
        connect(p, &PlayerController::playingChanged, this, &EditorScreen::refreshPreview);
    }
    watchProjectAssets();
    state_->setUp();
    // Shows the state as setUp() left it, whether or not it has sent a change signal by then.
    refresh();
}

// The child widgets are still alive in this body, since Qt deletes them only in the base class
// destructor; that is why the timeline can be called here.
EditorScreen::~EditorScreen() {
    // Nothing the state, its player or the watched list says while going reaches this page.
    disconnect(state_, nullptr, this, nullptr);
    if (PlayerController* p = state_->player()) disconnect(p, nullptr, this, nullptr);
    if (controllerShown_) disconnect(controllerShown_, nullptr, this, nullptr);
    if (assetsQuery_) disconnect(assetsQuery_.get(), nullptr, this, nullptr);
    assetsQuery_.reset();
    // The timeline lets go of the controller before it is disposed.
    if (timeline_) timeline_->setController(nullptr);
    // Flows still waiting end quietly; the controller's pending save goes to the database worker,
    // which runs it before the database closes; the player goes last.
    state_->setMounted(false);
    state_->dispose();
    // The widgets go after this, and their callbacks hold guarded pointers to the state: deleting
    // it clears those pointers, so a late callback finds null and not a dead object.
    delete state_;
    state_ = nullptr;
}

// Makes the hooks through which the state reaches dialogs, navigation and notices. They can be
// called by a flow that was still waiting when the page went, so they hold the page by QPointer
// and, where they need it, answer none or false once it is gone.
EditorScreenState::ActionHooks EditorScreen::applicationHooks() {
    EditorScreenState::ActionHooks h;
    QPointer<EditorScreen> page(this);
    ProviderContainer* c = &container_;
    h.pickFile = [page](const QString& label, const QStringList& extensions) {
        return pickOneFile(page.data(), label, extensions);
    };
    h.runWithErrorNotice = [page](std::function<QFuture<void>()> action) -> QFuture<bool> {
        if (!page) return QtFuture::makeReadyFuture(false);
        // An action can fail in two ways: by throwing before it returns a future, or through the
        // future. The first is turned into a failed future, so that one continuation reports both.
        QFuture<void> run;
        try {
            run = action();
        } catch (...) {
            run = QtFuture::makeExceptionalFuture<void>(std::current_exception());
        }
        // The page as context makes the continuation run in the page's thread; if the page is
        // destroyed first, the returned future is cancelled and not answered.
        return run.then(page.data(), [page](QFuture<void> done) {
            try {
                // The future has finished by now, so this does not block; it is called because it
                // throws the stored exception again, which then becomes a notice and the answer
                // false.
                done.waitForFinished();
                return true;
            } catch (...) {
                if (page) page->notify(describeError(std::current_exception()), true);
                return false;
            }
        });
    };
    h.go = [c](const QString& location) {
        try {
            c->read(appNavigatorProvider)->go(location);
        } catch (...) {
            // Outside the shell (a test window) there is nowhere to go.
        }
    };
    h.askRenderOptions = [c, page](const ReelDraft& draft) -> QFuture<std::optional<RenderOptions>> {
        if (!page) return QtFuture::makeReadyFuture(std::optional<RenderOptions>());
        return ::cutloom::askRenderOptions(page, *c, draft);
    };
    // The export dialog belongs to the publishing screens; while they have not provided it, the
    // export button stays disabled.
    if (exportDialogAvailable()) {
        // Whether a dialog is available is asked once, while the hooks are made. An unset hook is
        // what refreshAppBar() tests to keep the button disabled.
        h.showExport = [page](const ReelDraft& draft) {
            if (page) showExportDialog(page, {draft});
        };
    }
    h.recordVoiceOverDialog = [page, c]() -> QFuture<std::optional<AudioLibraryRow>> {
        if (!page) return QtFuture::makeReadyFuture(std::optional<AudioLibraryRow>());
        return MicRecorderDialog::ask(page, MicRecorderDialog::applicationServices(*c));
    };
    return h;
}

// Makes the views that need no controller; the editor itself joins the stack later, in
// buildEditor().
void EditorScreen::buildStates() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    // Made without a parent, as the stack takes the widget over when it is added. The first widget
    // added to a stack becomes the current one, so the page starts out as loading.
    loading_ = new QWidget;
    loading_->setObjectName(QStringLiteral("editorLoading"));
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    stack_->addWidget(loading_);

    notFoundBack_ = textButton(nullptr);
    notFoundBack_->setObjectName(QStringLiteral("notFoundBack"));
    connect(notFoundBack_, &QPushButton::clicked, this, &EditorScreen::leaveToProject);
    notFound_ = new EmptyStateView(shellIcon(QStringLiteral("movie")), QString(), QString(), notFoundBack_);
    notFound_->setObjectName(QStringLiteral("editorNotFound"));
    stack_->addWidget(notFound_);

    auto* failedActions = new QWidget;
    auto* failedRow = new QHBoxLayout(failedActions);
    failedRow->setContentsMargins(0, 0, 0, 0);
    failedRow->setSpacing(8);
    failedBack_ = textButton(failedActions);
    failedBack_->setObjectName(QStringLiteral("loadFailedBack"));
    retry_ = textButton(failedActions);
    retry_->setObjectName(QStringLiteral("loadFailedRetry"));
    failedRow->addWidget(failedBack_);
    failedRow->addWidget(retry_);
    connect(failedBack_, &QPushButton::clicked, this, &EditorScreen::leaveToProject);
    connect(retry_, &QPushButton::clicked, this, [this] {
        // A click may still arrive after the state was disposed. Otherwise the load starts again,
        // and the direct refresh shows whatever loadReel() has changed by the time it returns.
        if (!state_ || state_->isDisposed()) return;
        state_->loadReel();
        refresh();
    });
    loadFailed_ = new EmptyStateView(shellIcon(QStringLiteral("error_outline"), theme::error), QString(), QString(),
                                     failedActions);
    loadFailed_->setObjectName(QStringLiteral("editorLoadFailed"));
    stack_->addWidget(loadFailed_);
    // The buttons and views above were made with empty texts. The app bar does not exist yet, so
    // this call stops after the texts of these views.
    retranslate();
}

// Runs once, from the first refresh() that finds a controller; later controllers reuse the same
// widgets. The app bar and body come first, because the panes, the timeline's callbacks and the
// second retranslate() all need the widgets they make.
void EditorScreen::buildEditor() {
    // K held turns J and L into frame steps: the tracker follows K anywhere on the page.
    stopKey_ = new StopKeyTracker(this);
    // The tracker has to exist before this line, as the editor's table takes its query. The
    // timeline's own keys are merged in here so that one handler serves the whole page.
    keyHandler_ = new PlayerKeyHandler(
        mergeKeyBindings(editorKeyBindings(*state_, kIsMacOS, stopKey_->query()), timelineKeyBindings()), nullptr, stack_);
    keyHandler_->setObjectName(QStringLiteral("editorKeys"));
    // While the page itself holds the keyboard (its shortcuts), a ring round it says so.
    showFocusRing(keyHandler_, 6);
    // Every part is made inside the page, so that each finds the window's language as it is made.
    auto* editor = new EditorFocusFrame(keyHandler_);
    focusFrame_ = editor;
    editor->setObjectName(QStringLiteral("editorView"));
    keyHandler_->layout()->addWidget(editor);
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar(editor));
    // The stretch of 1 gives the body all the height that the app bar leaves.
    column->addWidget(buildBody(editor), 1);
    // F6 goes round the panes in the order they read.
    editor->setPanes({libraryPane_, preview_, propertiesPane_, timelinePane_});
    stack_->addWidget(keyHandler_);
    wireTimeline();
    // The app bar exists now, so this time its texts are set too. It also empties the title and
    // save status, which the refresh() that called this method fills in further down.
    retranslate();
}

KeyBindings EditorScreen::timelineKeyBindings() {
    // The timeline is made after the table: each key reads it when pressed.
    KeyBindings bindings;
    // Turns the timeline's list of combinations into bindings; each lambda holds its own copy of
    // the step, since the list is gone once this method returns.
    for (const auto& key : TimelineView::selectionKeys(kIsMacOS)) {
        const TimelineView::SelectionStep step = key.second;
        bindings.append({key.first, [this, step] {
                             if (timeline_ != nullptr) timeline_->stepSelection(step);
                         }});
    }
    // A focused control with a menu of its own opens that one (the focus frame asks it first).
    const auto menu = [this] {
        if (timeline_ != nullptr) timeline_->openContextMenuFromKeyboard();
    };
    // The Menu key and Shift+F10 are the two usual ways to ask for a context menu from the
    // keyboard, so both run the same command.
    bindings.append({{Qt::Key_Menu, Qt::NoModifier}, menu});
    bindings.append({{Qt::Key_F10, Qt::ShiftModifier}, menu});
    return bindings;
}

// The parts are made without texts: retranslate() sets the fixed ones, refreshAppBar() the title
// and refreshSaveStatus() the save state.
QWidget* EditorScreen::buildAppBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("editorAppBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 0, 6);
    row->setSpacing(6);

    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("editorBack"));
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(22, 22));
    back_->setFocusPolicy(Qt::StrongFocus);
    connect(back_, &QToolButton::clicked, this, [this] {
        if (state_ && !state_->isDisposed()) state_->saveAndLeave();
    });
    title_ = plainLabel(bar);
    title_->setObjectName(QStringLiteral("editorTitle"));
    title_->setProperty("role", QStringLiteral("title"));
    // Ignoring the width that the text would like keeps a long title from forcing the window
    // wider; the stretch in the row gives the label whatever space is left.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    templates_ = new QToolButton(bar);
    templates_->setObjectName(QStringLiteral("editorTemplates"));
    templates_->setAutoRaise(true);
    templates_->setIcon(styleGlyph());
    templates_->setIconSize(QSize(22, 22));
    templates_->setPopupMode(QToolButton::InstantPopup);
    templates_->setFocusPolicy(Qt::StrongFocus);
    auto* menu = new QMenu(templates_);
    // The data string tells the state which entry was chosen, independent of the language.
    // retranslate() finds the entries by position, first save and then apply, so a new entry must
    // not change that order without a change there.
    menu->addAction(QString())->setData(QStringLiteral("save"));
    menu->addAction(QString())->setData(QStringLiteral("apply"));
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        if (state_ && !state_->isDisposed()) state_->onTemplateMenu(action->data().toString());
    });
    templates_->setMenu(menu);

    saveStatus_ = plainLabel(bar);
    saveStatus_->setObjectName(QStringLiteral("editorSaveStatus"));
    theme::setTextStyle(saveStatus_, 12, 400, theme::secondaryText);

    export_ = textButton(bar);
    export_->setObjectName(QStringLiteral("editorExport"));
    export_->setIcon(shellIcon(QStringLiteral("ios_share")));
    connect(export_, &QPushButton::clicked, this, [this] {
        if (state_ && !state_->isDisposed()) state_->exportReel();
    });
    // Starts without an action; refreshAppBar() gives it one as soon as the reel has a length.
    render_ = new GradientActionButton(QString(), shellIcon(QStringLiteral("movie")), {}, bar);
    render_->setObjectName(QStringLiteral("editorRender"));

    row->addWidget(back_);
    row->addWidget(title_, 1);
    row->addWidget(templates_);
    row->addWidget(saveStatus_);
    row->addSpacing(6);
    row->addWidget(export_);
    row->addSpacing(8);
    row->addWidget(render_);
    row->addSpacing(16);
    return bar;
}

// Lays out library, preview and properties side by side with the timeline below. The preview has
// the only stretch in its row and the row the only one in the column, so the preview gains the
// space when the window grows.
QWidget* EditorScreen::buildBody(QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QPointer<EditorScreenState> s(state_);
    EditorSidePanelState::Services side;
    side.container = &container_;
    side.projectId = projectId_;
    // The panel asks again on each use and gets null, or 0 for the time below, once the state is
    // gone. It must therefore not keep the controller that it was given.
    side.controller = [s]() -> EditorController* { return s && !s->isDisposed() ? s->controller() : nullptr; };
    side.currentTime = [s]() -> qint64 { return s && !s->isDisposed() ? s->playheadMs() : 0; };
    side.onInsert = [s](const AssetDrop& payload, std::optional<qint64> ms, std::optional<QString> track) {
        if (s && !s->isDisposed()) s->insertLibraryItem(payload, ms, track);
    };
    side.onAddCaptions = [s] {
        if (s && !s->isDisposed()) s->showCaptions();
    };
    side.pickFiles = [this](const QString& label, const QStringList& extensions) { return pickSeveralFiles(this, label, extensions); };
    side.pickFile = [s](const QString& label, const QStringList& extensions) -> QFuture<std::optional<QString>> {
        // The hook is read when the panel asks, and a missing one answers like a cancelled dialog.
        if (!s || s->isDisposed() || !s->actionHooks().pickFile) return QtFuture::makeReadyFuture(std::optional<QString>());
        return s->actionHooks().pickFile(label, extensions);
    };
    side.runWithErrorNotice = [s](std::function<QFuture<void>()> action) -> QFuture<bool> {
        if (!s || s->isDisposed() || !s->actionHooks().runWithErrorNotice) return QtFuture::makeReadyFuture(false);
        return s->actionHooks().runWithErrorNotice(std::move(action));
    };
    side.notice = [this](const QString& text, bool error) { notify(text, error); };
    side.confirm = [this](const QString& title, const QString& message, const QString& confirmLabel) {
        return showConfirmDialog(this, title, message, confirmLabel, true);
    };
    // The audio tab holds the sound tools, made for the reel loaded when the tab shows.
    const auto audioTab = [this](QWidget* parent) -> QWidget* {
        toolsHost_ = new QWidget(parent);
        toolsHost_->setObjectName(QStringLiteral("editorToolsHost"));
        (new QVBoxLayout(toolsHost_))->setContentsMargins(0, 0, 0, 0);
        // The tab may be made long after refresh() has shown a controller, when there was no host
        // to fill yet. So the tools for the present controller are put in here too.
        showToolsFor(state_ && !state_->isDisposed() ? state_->controller() : nullptr);
        return toolsHost_;
    };
    // The services are moved into the panel, so each of them has to be set above this line.
    library_ = new EditorLibraryPanel(std::move(side), audioTab, body);
    libraryPane_ = new ResizablePane(editorLibraryPane(), library_, body);
    libraryPane_->setObjectName(QStringLiteral("editorLibraryPane"));

    PreviewColumn::Callbacks previewCallbacks;
    previewCallbacks.contextMenu = [this](const QPoint& globalPos) {
        if (state_ && !state_->isDisposed()) showEditorContextMenu(this, *state_, globalPos, kIsMacOS);
    };
    preview_ = buildPreviewColumn(*state_, std::move(previewCallbacks), body);

    // The inspector of the selection; it is made for each controller the session opens.
    propertiesHost_ = new QWidget(body);
    propertiesHost_->setObjectName(QStringLiteral("editorProperties"));
    auto* propertiesLayout = new QVBoxLayout(propertiesHost_);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    propertiesPane_ = new ResizablePane(editorPropertiesPane(), propertiesHost_, body);
    propertiesPane_->setObjectName(QStringLiteral("editorPropertiesPane"));

    row->addWidget(libraryPane_);
    row->addWidget(preview_, 1);
    row->addWidget(propertiesPane_);
    column->addLayout(row, 1);

    timeline_ = new TimelineView(body);
    timeline_->setObjectName(QStringLiteral("editorTimeline"));
    timelinePane_ = new ResizablePane(editorTimelinePane(), timeline_, body);
    timelinePane_->setObjectName(QStringLiteral("editorTimelinePane"));
    column->addWidget(timelinePane_);
    return body;
}

// Connects the timeline's reports to the state. The callbacks go through one check that covers
// both a deleted and a disposed state, because the timeline widget outlives the state while the
// page is being destroyed.
void EditorScreen::wireTimeline() {
    QPointer<EditorScreenState> s(state_);
    const auto live = [s] { return s && !s->isDisposed(); };
    TimelineView::Callbacks c;
    c.onSeek = [s, live](qint64 ms) {
        if (live()) s->seekTo(ms);
    };
    c.onScrub = [s, live](std::optional<qint64> ms) {
        if (live()) s->scrubTo(ms);
    };
    c.onDropAsset = [s, live](const AssetDrop& payload, qint64 ms, const std::optional<QString>& trackId) {
        if (live()) s->insertLibraryItem(payload, ms, trackId);
    };
    c.onFilesDropped = [s, live](const QStringList& paths, qint64 ms, const std::optional<QString>& trackId) {
        if (live()) s->importDroppedFiles(paths, ms, trackId);
    };
    c.onContextMenu = [this](const QPoint& globalPos) {
        if (state_ && !state_->isDisposed()) showEditorContextMenu(this, *state_, globalPos, kIsMacOS);
    };
    c.onSplit = [s, live](std::optional<bool> deleteAfter) {
        if (live()) s->splitAtPlayhead(deleteAfter);
    };
    if (state_->actionHooks().recordVoiceOverDialog) {
        // The position is the playhead at the moment of the request, not at the time of wiring.
        // Without the recording hook the callback stays empty.
        c.onRecordVoiceOver = [s, live] {
            if (live()) s->recordVoiceOver(s->playheadMs());
        };
    }
    // Does what the trim tool keys do: the signal leads to refreshTimeline(), which hands the tool
    // back to the timeline, so that keys and mouse end up showing the same one.
    c.onTrimToolChanged = [s, live](TrimTool tool) {
        if (!live()) return;
        s->setTrimTool(tool);
        Q_EMIT s->changed();
    };
    c.onMainMagnetChanged = [s, live](bool on) {
        if (live()) s->setMainMagnet(on);
    };
    c.onSnappingChanged = [s, live](bool on) {
        if (live()) s->setSnapping(on);
    };
    c.onLinkageChanged = [s, live](bool on) {
        if (live()) s->setLinkage(on);
    };
    c.onSkimmingChanged = [s, live](bool on) {
        if (live()) s->setSkimming(on);
    };
    // The flag is not used: the state switches its own setting, and refreshTimeline() passes the
    // state's value back to the timeline.
    c.onLoopChanged = [s, live](bool) {
        if (live()) s->toggleLoop();
    };
    timeline_->setCallbacks(std::move(c));
    try {
        // Both sources are set in one call, so if reading either provider throws, neither is set.
        timeline_->setMediaSources(container_.read(waveformProvider), container_.read(stripImageProvider));
    } catch (...) {
        // Without the media families the tiles show neither strips nor waveforms.
    }
}

// Follows the project's assets for as long as the page lives and merges every new result into the
// state; refreshTimeline() then passes the changed map to the timeline.
void EditorScreen::watchProjectAssets() {
    std::shared_ptr<QueryFamilies::Assets> assets;
    try {
        assets = projectAssetsProvider(container_, projectId_);
    } catch (...) {
        return;  // without a database there is nothing to follow
    }
    // Owning the query keeps it alive. The handler below holds only a raw pointer: a shared one
    // inside the query's own connection would keep the query alive for ever. The destructor
    // disconnects before it gives up this share.
    assetsQuery_ = assets;
    // A newly imported asset joins the map without the screen being reopened; one removed stays.
    auto read = [this, raw = assets.get()] {
        // Nothing is merged before the first result has arrived, so an empty map is not mistaken
        // for a project without assets.
        if (state_ && state_->mounted() && raw->hasValue()) state_->mergeProjectAssets(*raw->value());
    };
    connect(assets.get(), &WatchedQueryBase::changed, this, read);
    // A result that is already there may cause no further signal, so it is read once directly.
    read();
}

// ---------------------------------------------------------------- showing the state

EditorScreen::View EditorScreen::view() const {
    const QWidget* current = stack_->currentWidget();
    if (current == notFound_) return View::notFound;
    if (current == loadFailed_) return View::loadFailed;
    if (keyHandler_ != nullptr && current == keyHandler_) return View::editor;
    return View::loading;
}

// Null until the editor has been built.
TransportBar* EditorScreen::transport() const { return preview_ ? preview_->transport() : nullptr; }

// Brings the whole page in line with the state and may be called at any time, as often as needed.
// The checks go from the most final to the normal case: a missing reel wins over a load error, and
// both win over a controller that is not there yet. An editor that is already built stays in the
// stack behind the other views.
void EditorScreen::refresh() {
    if (!state_ || state_->isDisposed()) return;
    if (state_->reelMissing()) {
        stack_->setCurrentWidget(notFound_);
        return;
    }
    if (const std::optional<QString>& error = state_->loadError()) {
        loadFailed_->setMessage(*error);
        stack_->setCurrentWidget(loadFailed_);
        return;
    }
    EditorController* controller = state_->controller();
    if (controller == nullptr) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    if (keyHandler_ == nullptr) buildEditor();
    // Done only when the controller changes. The old one is disconnected first, so that its late
    // save reports do not touch the status of the new one.
    if (controllerShown_ != controller) {
        if (controllerShown_) disconnect(controllerShown_, nullptr, this, nullptr);
        controllerShown_ = controller;
        // Starts from the controller's present state, so a save that had already failed when it
        // was first shown is not announced as a new failure; the status label still shows it.
        saveStateSeen_ = controller->saveState();
        failureTold_ = false;
        connect(controller, &EditorController::saveStateChanged, this, &EditorScreen::onSaveStateChanged);
        timeline_->setController(controller);
        showInspectorFor(controller);
        showToolsFor(controller);
    }
    stack_->setCurrentWidget(keyHandler_);
    // The stored preferences (with a write still under way) are the controller's flags.
    state_->adoptStoredPreferences();

    // With the preview maximised the three panes around it are hidden, not destroyed, so they come
    // back as they were; the app bar stays visible.
    const bool panes = !state_->previewMaximised();
    libraryPane_->setVisible(panes);
    propertiesPane_->setVisible(panes);
    timelinePane_->setVisible(panes);

    refreshAppBar();
    refreshSaveStatus();
    refreshPreview();
    refreshTimeline();
    if (inspector_) inspector_->refresh();
    showFirstFrame();
}

// Makes a new inspector for the controller, or just removes the old one when there is none. The
// services are gathered here as functions, so the pane itself needs to know neither the state nor
// the page.
void EditorScreen::showInspectorFor(EditorController* controller) {
    // Later, not now: this may run while the old pane's own report is being handled.
    if (inspector_) {
        // Hidden at once because the deletion waits for the event loop; until then the old pane
        // would share the host with the new one.
        inspector_->hide();
        inspector_->deleteLater();
        inspector_ = nullptr;
    }
    if (controller == nullptr) return;
    QPointer<EditorScreenState> state(state_);
    InspectorPane::Services services;
    services.playheadMs = [state] { return state && !state->isDisposed() ? state->playheadMs() : 0; };
    services.seek = [state](qint64 ms) {
        if (state && !state->isDisposed()) state->seekTo(ms);
    };
    // The hooks are read by reference but copied into the services, so the pane has its own and
    // may find some of them empty.
    const EditorScreenState::ActionHooks& hooks = state_->actionHooks();
    services.pickFile = hooks.pickFile;
    services.runWithErrorNotice = hooks.runWithErrorNotice;
    QPointer<EditorScreen> page(this);
    services.notice = [page](const QString& text) {
        if (page) page->notify(text, false);
    };
    services.fonts = container_.read(fontLibraryProvider);
    // The preview, the caption tiles and the text inspector draw with the library's faces.
    if (services.fonts) services.fonts->ensureLoaded();
    services.reelParts = reelInspectorParts(container_, projectId_, {hooks.pickFile, hooks.runWithErrorNotice, services.notice});
    SoundPanelServices sound;
    {
        ProviderContainer* c = &container_;
        sound.assetsOf = [c](const QString& projectId) { return c->read(projectRepositoryProvider)->assetsOf(projectId); };
        // The samples are written under the project's cache while FFmpeg decodes them.
        sound.decodePcm = [c, projectId = projectId_](const QString& path, int sampleRate) {
            // The service is fetched now and held by the continuation, which keeps it alive while
            // the project is being looked up.
            std::shared_ptr<FfmpegService> ffmpeg = c->read(ffmpegServiceProvider);
            // The project is needed first, for its cache folder. The continuation returns a future
            // itself, and unwrap() joins the two, so the caller waits for the decoded samples and
            // not just for the lookup.
            return c->read(projectRepositoryProvider)
                ->projectById(projectId)
                .then([ffmpeg, path, sampleRate](const std::optional<Project>& project) {
                    const QString work = project ? ProjectFolders::create(project->rootPath).cache() : QString();
                    return ffmpeg->extractPcmF32(path, sampleRate, work);
                })
                .unwrap();
        };
        sound.assetDuration = state_->assetDurationLookup();
    }
    // Looks the asset up anew on each call, so assets merged later are found. It returns a copy,
    // which stays valid when the map changes, and nothing for an unknown id.
    const InspectorFactory clipInspectors = clipPanelInspectorFactory([state](const QString& assetId) -> std::optional<MediaAsset> {
        if (!state || state->isDisposed()) return std::nullopt;
        const auto found = state->assetsById().constFind(assetId);
        return found != state->assetsById().constEnd() ? std::optional(*found) : std::nullopt;
    }, &container_, std::move(sound));
    services.buildInspector = [clipInspectors](const InspectorRoute& route, const InspectorInputs& inputs,
                                               QWidget* parent) -> RoutedInspector* {
        // The clip inspectors are asked first; a null from them means that the route is not
        // theirs, and the caption inspectors get it.
        if (RoutedInspector* clip = clipInspectors(route, inputs, parent)) return clip;
        return buildCaptionPanelInspector(route, inputs, parent);
    };
    {
        const CaptionTranslationServices ai = CaptionTranslationServices::fromContainer(container_, this);
        services.captions.aiAccess = ai.aiAccess;
        services.captions.loadTranscript = ai.loadTranscript;
        services.captions.notice = [page](const QString& text, bool error) {
            if (page) page->notify(text, error);
        };
        ProviderContainer* c = &container_;
        services.captions.openTranslationPanel = [c](QWidget* parent, EditorController* controller) {
            openCaptionTranslationPanel(parent, controller, *c);
        };
    }
    // The pane is bound to this one controller by reference, which is why a change of controller
    // needs a new pane and not an update.
    inspector_ = new InspectorPane(*controller, std::move(services), propertiesHost_);
    inspector_->setObjectName(QStringLiteral("inspectorPane"));
    propertiesHost_->layout()->addWidget(inspector_);
}

void EditorScreen::showFirstFrame() {
    // A reel that opened empty has loaded nothing into the player; once it has a length, the
    // preview shows the frame at the playhead (once: later loads are the transport's).
    PlayerController* player = state_->player();
    // Leaves the player alone once something is loaded or playing; the flag makes this a single
    // attempt for the life of the page.
    if (firstFrameAsked_ || player == nullptr || player->playlist() || player->playing()) return;
    // Returning here leaves the flag unset, so an empty reel, or one covered by an insert preview,
    // is tried again on the next refresh.
    if (reelLengthMs() <= 0 || state_->activeInsertPreview()) return;
    // Set before the seek, because the seek may change the state and so lead back into refresh()
    // and this method.
    firstFrameAsked_ = true;
    state_->seekTo(state_->playheadMs(), false);
}

// Counts the main track only, so a reel with clips on other tracks alone has length 0, and export
// and render stay off. It is also 0 without a controller.
qint64 EditorScreen::reelLengthMs() const {
    EditorController* controller = state_ ? state_->controller() : nullptr;
    return controller != nullptr ? controller->mainTrack().durationMs() : 0;
}

void EditorScreen::refreshAppBar() {
    EditorController* controller = state_->controller();
    if (controller == nullptr || title_ == nullptr) return;
    const QString title = l10n_->editorTitle(controller->draft().title);
    // The label is written only when the title differs. retranslate() clears it, which makes the
    // next call write title and tooltip again.
    if (title_->text() != title) {
        title_->setText(title);
        title_->setToolTip(plainToolTip(title));
    }
    templates_->setEnabled(state_->hasTemplateActions());
    const qint64 length = reelLengthMs();
    export_->setEnabled(length > 0 && bool(state_->actionHooks().showExport));
    const bool renderable = length > 0;
    // The action is exchanged only when the reel turns from empty to not empty or back: going from
    // 0 to 5000 ms sets it, going on to 8000 ms leaves it as it is.
    if (renderable != render_->hasAction()) {
        QPointer<EditorScreenState> s(state_);
        render_->setAction(renderable ? std::function<void()>([s] {
            if (s && !s->isDisposed()) s->renderCurrentReel();
        })
                                      : std::function<void()>());
    }
}

void EditorScreen::onSaveStateChanged() {
    EditorController* controller = state_ ? state_->controller() : nullptr;
    if (controller == nullptr) return;
    const EditorController::SaveState now = controller->saveState();
    // Compared with the state seen last: failed, saving, failed gives two notices, while a second
    // signal within the same failure gives none.
    const bool failedBefore = saveStateSeen_ == EditorController::SaveState::failed;
    saveStateSeen_ = now;
    if (now == EditorController::SaveState::failed && !failedBefore) {
        // One failure, one notice: the state moves into "failed" once per failed save.
        failureTold_ = true;
        // This is the localised message built round the error. notify() drops only the bare error
        // text, so the flag set just before does not hold this one back.
        notify(l10n_->reelNotSavedError(controller->saveError()), true);
    } else if (now != EditorController::SaveState::failed) {
        // Any state other than failed ends the matter, so the next failure is told again.
        failureTold_ = false;
    }
    refreshSaveStatus();
}

void EditorScreen::refreshSaveStatus() {
    EditorController* controller = state_ ? state_->controller() : nullptr;
    if (controller == nullptr || saveStatus_ == nullptr) return;
    const EditorController::SaveState now = controller->saveState();
    QString text;
    QString tip;
    QColor colour = theme::secondaryText;
    switch (now) {
        // Waiting and writing share one text, so the step from one to the other leaves the label
        // untouched.
        case EditorController::SaveState::pending:
        case EditorController::SaveState::saving:
            text = l10n_->saving();
            break;
        case EditorController::SaveState::saved:
            text = l10n_->savedState();
            break;
        case EditorController::SaveState::failed:
            text = l10n_->notSaved();
            tip = controller->saveError();
            colour = theme::error;
            break;
    }
    if (saveStatus_->text() != text) {
        saveStatus_->setText(text);
        // The style is set together with the text, which is enough because colour and weight
        // change only between failed and the other states. After retranslate() the label is empty,
        // so both are set anew.
        theme::setTextStyle(saveStatus_, 12, now == EditorController::SaveState::failed ? 600 : 400, colour);
    }
    // Checked apart from the text: a second failure can bring a different error under the same
    // words.
    if (saveStatus_->toolTip() != plainToolTip(tip)) saveStatus_->setToolTip(plainToolTip(tip));
    saveStatus_->setProperty("saveState", int(now));
}

void EditorScreen::refreshPreview() {
    // The player's signal also leads here, possibly before the editor is built, so the preview may
    // still be null.
    if (!state_ || state_->isDisposed() || preview_ == nullptr) return;
    preview_->refresh();
}

// Passes the state on to the timeline, and the playhead to the library too. Captions and assets
// can be large, so they are handed over only when their content has changed; the small values are
// set each time.
void EditorScreen::refreshTimeline() {
    if (timeline_ == nullptr) return;
    timeline_->setPlayheadMs(state_->playheadMs());
    if (library_) library_->setCurrentTime(state_->playheadMs());
    const std::vector<CaptionLine>& lines = state_->captionLinesFor();
    if (!captionLinesShown_ || *captionLinesShown_ != lines) {
        // A new constant copy is made and the old one is never altered, since the timeline shares
        // it and may still be reading it.
        captionLinesShown_ = std::make_shared<const std::vector<CaptionLine>>(lines);
        timeline_->setCaptionLines(captionLinesShown_);
    }
    const QHash<QString, MediaAsset>& assets = state_->assetsById();
    // Compared by content, not by address: the state may change its map in place, which the copy
    // kept here reveals.
    if (!assetsShown_ || *assetsShown_ != assets) {
        assetsShown_ = std::make_shared<const QHash<QString, MediaAsset>>(assets);
        timeline_->setAssets(assetsShown_);
        refreshLibrary();
    }
    const EditorScreenState::EditorPreferences preferences = state_->editorPreferences();
    timeline_->setPreferences(preferences.snapping, preferences.skimming);
    timeline_->setTrimTool(state_->trimTool());
    timeline_->setLoop(state_->loopPlayback());
}

void EditorScreen::refreshLibrary() {
    // The library panel follows the project's assets itself.
}

// ---------------------------------------------------------------- notices, texts, leaving

void EditorScreen::notify(const QString& text, bool error) {
    // A failed save is told once, by the save status; a command that ran the save and saw it fail
    // tells the same error again, which is dropped here.
    EditorController* controller = state_ ? state_->controller() : nullptr;
    // Three things must hold: the failure was announced, the controller is still in that failed
    // state, and the text is exactly its error. Any other error is shown even while a save has
    // failed.
    if (error && failureTold_ && controller != nullptr && controller->saveState() == EditorController::SaveState::failed &&
        text == controller->saveError()) {
        return;
    }
    // Sent only for notices that pass the check above, so listeners hear of exactly those that are
    // shown.
    Q_EMIT noticeShown(text, error);
    showSnack(this, text, error);
}

// The way out of the not-found and load-failed views. It goes straight to the project, while the
// app bar's button first has the state save the reel.
void EditorScreen::leaveToProject() {
    if (state_ && state_->actionHooks().go) state_->actionHooks().go(projectPath(projectId_));
}

// Sets the texts in two parts, since the app bar is made later than the other views. Its callers
// must follow it with a refresh, because it leaves the title and save status empty.
void EditorScreen::retranslate() {
    l10n_ = AppLocalizations::of(this);
    notFound_->setTitle(l10n_->reelNotFound());
    notFoundBack_->setText(l10n_->back());
    // The arrow depends on the reading direction, so a change of layout direction has to come
    // through here as well as a change of language.
    notFoundBack_->setIcon(backArrowIcon(layoutDirection()));
    loadFailed_->setTitle(l10n_->reelLoadFailed());
    failedBack_->setText(l10n_->back());
    failedBack_->setIcon(backArrowIcon(layoutDirection()));
    retry_->setText(l10n_->retryAction());
    retry_->setIcon(shellIcon(QStringLiteral("refresh")));
    if (back_ == nullptr) return;
    back_->setIcon(backArrowIcon(layoutDirection()));
    back_->setToolTip(l10n_->back());
    back_->setAccessibleName(l10n_->back());
    templates_->setToolTip(l10n_->reelTemplates());
    templates_->setAccessibleName(l10n_->reelTemplates());
    // Found by position, so this relies on the order in which buildAppBar() added the two entries.
    const QList<QAction*> entries = templates_->menu()->actions();
    entries[0]->setText(l10n_->saveAsTemplate());
    entries[1]->setText(l10n_->reelTemplatesMenu());
    export_->setText(l10n_->exportStep());
    render_->setLabel(l10n_->renderAction());
    // The refresh methods skip a label whose text has not changed. Emptying both makes sure that
    // they write the new language, and for the save status its style as well.
    title_->clear();
    saveStatus_->clear();
}

void EditorScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        retranslate();
        // Must come after retranslate(), which has just emptied the title and the save status.
        refresh();
    }
    QWidget::changeEvent(event);
}

void EditorScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Built before it was placed in the window: the texts follow the window's language.
    retranslate();
    // Fills in the labels emptied above and catches up with changes made while the page was
    // hidden. Showing the page again repeats both calls, which does no harm.
    refresh();
}

}  // namespace cutloom
