/*
 * Lets the user choose how a batch of reels is exported, then hands that choice to the publish
 * service. ExportDialogState holds the choices and runs the asynchronous actions; ExportDialog
 * builds the controls, and its refresh() copies the state back into them whenever changed() is
 * emitted. A click therefore travels from control to state to changed() to refresh(), with signals
 * blocked on the way back so that the circle ends there. Folder, name pattern and custom presets
 * come from the settings controller, and the folder and pattern are cached after their first read.
 * Closing or destroying the dialog calls dispose(), after which actions still running stop
 * touching the dialog. Their continuations run in the application's context, so a started export
 * gets queued even if the dialog is gone.
 */
#include "app/publish/export_dialog.h"

#include "app/core/future_observer.h"
#include "app/core/logging.h"
#include "app/core/shared_functions.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/publish/export_preset_dialog.h"
#include "app/publish/google_auth.h"
#include "app/publish/publish_glyphs.h"
#include "app/render/render_options_prompt.h"
#include "app/tools/path_chooser.h"
#include "app/tools/tool_texts.h"
#include "app/ui/dialogs.h"
#include "app/ui/flow_layout.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace cutloom {

namespace {

const Logger& log() {
    // Built on first use and shared by later calls, so no logger exists before something in here
    // needs it.
    static const Logger logger(QStringLiteral("ExportDialog"));
    return logger;
}

// Shared by the title's maximum width and the fixed width of the scrolling column, so a long title
// wraps at the column's width instead of widening the dialog.
constexpr int kColumnWidth = 520;
// Stands in when the pattern is empty after trimming; see request().
const QString kDefaultPattern = QStringLiteral("{reel}_{date}");

// Context object for continuations that must outlive the dialog. With the dialog or its state as
// context, destroying it would cut the chain off in the middle.
QObject* app() { return QCoreApplication::instance(); }

// The desktop's folder chooser (the host's file selector; Qt's own dialog without one).
QFuture<std::optional<QString>> systemFolderPicker(QWidget* parent, const QString& title, const QString& startIn) {
    // The plugin answers later through its future. Without one, Qt's dialog blocks here in its own
    // event loop, so the future returned below is already finished.
    if (FileSelectorPlugin* files = fileSelectorPlugin()) return files->chooseFolder(title, startIn);
    const QString picked = QFileDialog::getExistingDirectory(parent, title, startIn);
    // Qt reports a cancelled chooser as an empty string; it becomes "no value" so that callers
    // have one way to recognise a cancel.
    return QtFuture::makeReadyFuture(picked.isEmpty() ? std::optional<QString>() : std::optional<QString>(picked));
}

// The column scrolls once it is taller than most of the screen; until then the dialog fits it.
class ColumnScroll : public QScrollArea {
public:
    explicit ColumnScroll(QWidget* parent) : QScrollArea(parent) {}
    // Asks for the content's full height up to a limit taken from the screen. With 1080 pixels
    // available the limit is 1080 * 0.8 - 160 = 704; with 500 it would be 240, so the floor of 320
    // applies. Without a screen it stays at 640. The scroll bar's width is added up front so that
    // the bar does not take room from the column when it appears.
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (content == nullptr) return QScrollArea::sizeHint();
        const QSize wanted = content->sizeHint();
        int limit = 640;
        if (const QScreen* s = screen()) limit = std::max(320, int(s->availableGeometry().height() * 0.8) - 160);
        return QSize(wanted.width() + verticalScrollBar()->sizeHint().width(), std::min(wanted.height(), limit));
    }
};

// The box gets no caption here: ExportDialog::retranslate() fills it in, as it does for the other
// texts that depend on the language.
QCheckBox* checkRow(const QString& objectName, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(objectName);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

// The notice area of the page under `window`: the innermost shown one (the page's own, not the
// window's outer frame). The dialog opens over the window, not over the control that asked for it.
SnackHost* pageNotices(QWidget* window) {
    SnackHost* best = nullptr;
    int bestDepth = -1;
    // The search is recursive, so it also meets hosts on hidden pages and in child dialogs. Hosts
    // whose covered widget is not visible are skipped.
    for (SnackHost* host : window->findChildren<SnackHost*>(QStringLiteral("SnackHost"))) {
        auto* covered = qobject_cast<QWidget*>(host->parent());
        if (covered == nullptr || !covered->isVisible()) continue;
        // Depth counts the steps from the covered widget up to the window: a host on the window
        // itself has depth 0, one on a widget two levels down has depth 2 and wins. Starting from
        // -1 lets a host of depth 0 be taken when there is no deeper one, and on a tie the first
        // one found stays.
        int depth = 0;
        for (QWidget* w = covered; w != nullptr && w != window; w = w->parentWidget()) ++depth;
        if (depth > bestDepth) {
            best = host;
            bestDepth = depth;
        }
    }
    return best != nullptr ? best : SnackHost::find(window);
}

// Used by refresh() to show the state. Without the blocker, toggled() would write the value back
// into the state and emit changed() again, calling refresh() from within itself.
void setCheckedQuietly(QCheckBox* box, bool on) {
    if (box->isChecked() == on) return;
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

}  // namespace

// ---- ExportDialogState ----

ExportDialogState::ExportDialogState(ProviderContainer& container, ExportDialog* dialog)
    : QObject(dialog), container_(container), dialog_(dialog) {
    // Needs at least one built-in preset, as first() on an empty list is invalid.
    preset = builtInExportPresets().first();
    // Both functions are public members, so they can be replaced after construction; the actions
    // look them up at the time of the click.
    pickDirectory = systemFolderPicker;
    revealFolder = [](const QString& path) { return openInFileExplorer(path); };
    readAccount();
}

// Starts with nobody signed in and corrects that when the account answer arrives. If the provider
// throws straight away, the error is logged and the upload option stays disabled.
void ExportDialogState::readAccount() {
    QFuture<std::optional<DriveAccountInfo>> account;
    try {
        account = observeFuture(*container_.read(googleAccountProvider), this);
    } catch (...) {
        log().warning(QStringLiteral("No Google account to read"), describeCurrentError());
        return;
    }
    QPointer<ExportDialogState> self(this);
    // Takes the future itself rather than its value: a failed request then still reaches this
    // code, where waitForFinished() rethrows the error into the catch block. A continuation taking
    // the value would be skipped.
    account.then(this, [self](QFuture<std::optional<DriveAccountInfo>> done) {
        if (!self) return;
        bool signedIn = false;
        try {
            done.waitForFinished();
            // A cancelled future can finish without a result, and asking it for one would be
            // invalid, hence the count first.
            signedIn = done.resultCount() > 0 && done.result().has_value();
        } catch (...) {
            // An account request that failed counts as nobody signed in.
        }
        // The state starts as signed out, so an answer of "no account" changes nothing and causes
        // no refresh.
        if (signedIn == self->signedIn_) return;
        self->signedIn_ = signedIn;
        if (!signedIn) {
            // Both choices depend on an account. Clearing the upload also matters for canExport(),
            // which would otherwise count Drive as a destination that cannot be used.
            self->uploadToDrive = false;
            self->deleteLocalAfterUpload = false;
        }
        Q_EMIT self->changed();
    });
}

const std::optional<QString>& ExportDialogState::exportFolder() {
    // Two levels of optional: the outer one says whether the setting has been read, the inner one
    // whether there is a folder. "Read, but no folder" is thus remembered and not read again. The
    // returned reference points into the member, so a later saveExportDir() changes what it shows.
    if (!exportFolder_) exportFolder_ = container_.read(settingsControllerProvider)->state().exportDir;
    return *exportFolder_;
}

const QString& ExportDialogState::namePatternText() {
    if (!namePattern_) namePattern_ = container_.read(settingsControllerProvider)->state().exportNamePattern;
    return *namePattern_;
}

// Emits no changed(): no other control depends on the pattern, and refresh() does not touch the
// text field, so typing is not disturbed.
void ExportDialogState::setNamePatternText(const QString& text) { namePattern_ = text; }

QList<ExportPreset> ExportDialogState::listedPresets() const {
    QList<ExportPreset> all = builtInExportPresets();
    // Decoded from the settings on each call rather than cached, so a preset shows up as soon as
    // it has been stored.
    all += decodeExportPresets(container_.read(settingsControllerProvider)->state().exportPresets);
    return all;
}

bool ExportDialogState::selectPreset(const QString& id) {
    for (const ExportPreset& p : listedPresets()) {
        if (p.id == id) {
            // Compares the whole preset, not just the id, so values that differ under the same id
            // are taken over. If two listed presets share an id, the first wins, which puts
            // built-ins ahead of custom ones.
            if (!(preset == p)) {
                preset = p;
                Q_EMIT changed();
            }
            return true;
        }
    }
    return false;
}

// Builds a snapshot of the choices. Being const, it cannot fill the caches, so it reads the
// settings directly for a folder or pattern that has not been loaded yet.
ExportRequest ExportDialogState::request() const {
    ExportRequest r;
    r.preset = preset;
    r.keepLocalCopy = keepLocalCopy;
    r.outputDir = exportFolder_ ? *exportFolder_ : container_.read(settingsControllerProvider)->state().exportDir;
    // Without an account nothing can be uploaded, whatever was ticked before it went.
    r.uploadToDrive = uploadToDrive && signedIn_;
    // Follows the effective upload, not the tick alone: with the deletion ticked and the upload
    // then unticked, the hidden tick stays in the state but the request carries false, so the
    // local file is not marked for deletion.
    r.deleteLocalAfterUpload = r.uploadToDrive && deleteLocalAfterUpload;
    r.withThumbnail = withThumbnail;
    r.withSrt = withSrt;
    r.withCaptionText = withCaptionText;
    const QString pattern =
        (namePattern_ ? *namePattern_ : container_.read(settingsControllerProvider)->state().exportNamePattern).trimmed();
    // "  {reel} " becomes "{reel}", while a pattern of nothing but spaces becomes "{reel}_{date}".
    r.namePattern = pattern.isEmpty() ? kDefaultPattern : pattern;
    return r;
}

QFuture<void> ExportDialogState::saveExportDir(const std::optional<QString>& folder) {
    std::optional<QString> shown = folder;
    // A folder of nothing but spaces counts as none. Any other path is kept exactly as given,
    // since spaces can be part of a folder's name.
    if (shown && shown->trimmed().isEmpty()) shown.reset();
    // State and display change before the write starts. A failed write does not roll them back, so
    // the chosen folder still applies to exports from this dialog.
    exportFolder_ = shown;
    Q_EMIT changed();
    std::shared_ptr<SettingsController> settings = container_.read(settingsControllerProvider);
    const QString stored = shown.value_or(QString());
    // The closure shares ownership of the controller and holds its own copy of the text, so the
    // write does not depend on this object staying alive. The success flag is dropped at the end
    // because callers only need to know when it is over.
    return runWithErrorNotice(dialog_, [settings, stored] {
               return settings->set(QLatin1String(setting_keys::exportDir), stored);
           })
        .then([](bool) {});
}

QFuture<void> ExportDialogState::pickFolder() {
    if (!dialog_ || disposed_) return QtFuture::makeReadyFuture();
    const auto l10n = AppLocalizations::of(dialog_);
    const QString startIn = chooserStartFolder(exportFolder().value_or(QString()));
    QPointer<ExportDialogState> self(this);
    return pickDirectory(dialog_, l10n->exportFolder(), startIn)
        .then(app(),
              [self](const std::optional<QString>& picked) -> QFuture<void> {
                  // No value means the chooser was cancelled, which leaves the current folder as
                  // it is. An answer arriving after the dialog has closed is dropped as well.
                  if (!self || self->disposed_ || !picked || picked->isEmpty()) return QtFuture::makeReadyFuture();
                  return self->saveExportDir(picked);
              })
        .unwrap()
        .onFailed(app(), [self] {
            // The chooser itself could not be shown.
            if (self && self->dialog_) showSnack(self->dialog_, describeCurrentError(), true);
        });
}

QFuture<void> ExportDialogState::clearFolder() { return saveExportDir(std::nullopt); }

QFuture<void> ExportDialogState::startExport() {
    // exporting_ blocks a second start while the first is still storing the pattern or waiting for
    // the service; otherwise a double click could queue the reels twice.
    if (exporting_ || disposed_ || !dialog_ || !canExport()) return QtFuture::makeReadyFuture();
    exporting_ = true;
    Q_EMIT changed();
    std::shared_ptr<SettingsController> settings = container_.read(settingsControllerProvider);
    // Kept as a plain pointer, so the container has to outlive the dialog and any export still
    // starting.
    ProviderContainer* container = &container_;
    const QString pattern = namePatternText().trimmed();
    // Request and reels are copied before the first asynchronous step, so edits made while the
    // setting is being written do not reach this run.
    const ExportRequest wanted = request();
    const QList<ReelDraft> reels = dialog_->reels();
    QPointer<ExportDialogState> self(this);
    QPointer<ExportDialog> dialog = dialog_;
    // Captures neither the state nor the dialog. The steps run strictly in order, and a failure in
    // one skips the rest: if the pattern cannot be stored, publishReels() is not called.
    auto action = [settings, container, pattern, wanted, reels]() -> QFuture<void> {
        return settings->set(QLatin1String(setting_keys::exportNamePattern), pattern)
            .then(app(), [container] { return observeFuture(*container->read(publishServiceProvider)); })
            .unwrap()
            .then(app(), [reels, wanted](const std::shared_ptr<PublishService>& service) {
                // The run goes on by itself: one job per reel, each reporting in the job list.
                service->publishReels(reels, wanted);
            });
    };
    return runWithErrorNotice(dialog, action).then(app(), [self, dialog, reels](bool started) {
        // Released after success and failure alike, so that after an error the export button works
        // again.
        if (self) {
            self->exporting_ = false;
            Q_EMIT self->changed();
        }
        // When the dialog was cancelled in the meantime the reels are queued all the same, but no
        // notice appears.
        if (!started || !dialog || !self || self->disposed_) return;
        // Window and notice text are fetched before accept(), so nothing after it needs the
        // dialog.
        QWidget* window = dialog->parentWidget();
        const QString notice = AppLocalizations::of(dialog)->exportsAddedToQueue(reels.size());
        dialog->accept();
        // Has to come after accept(). The dialog is itself a child of the window and has a notice
        // area of its own; once hidden, it is passed over by pageNotices().
        if (SnackHost* host = window != nullptr ? pageNotices(window) : nullptr) host->show(notice, false);
    });
}

// Runs in three steps: the name prompt, the preset editor, then the write. Cancelling either
// window passes an empty value down the chain, which ends it without storing anything. Each step
// checks again that the dialog is still open, since it may have closed during the wait.
QFuture<void> ExportDialogState::savePreset() {
    if (!dialog_ || disposed_) return QtFuture::makeReadyFuture();
    const auto l10n = AppLocalizations::of(dialog_);
    QPointer<ExportDialogState> self(this);
    std::shared_ptr<SettingsController> settings = container_.read(settingsControllerProvider);
    return showTextPrompt(dialog_, l10n->newPreset(), l10n->presetName(), QString())
        .then(app(),
              [self](const std::optional<QString>& name) -> QFuture<std::optional<ExportPreset>> {
                  if (!name || name->isEmpty() || !self || self->disposed_ || !self->dialog_) {
                      return QtFuture::makeReadyFuture(std::optional<ExportPreset>());
                  }
                  auto* editor = new ExportPresetDialog(*name, self->dialog_);
                  editor->setAttribute(Qt::WA_DeleteOnClose);
                  editor->setWindowModality(Qt::WindowModal);
                  // Set by hand because a window does not take over the direction of the widget it
                  // opens over.
                  editor->setLayoutDirection(self->dialog_->layoutDirection());
                  // Turns the editor's finished signal into a future. The promise is shared
                  // because the slot must keep it alive after this function has returned.
                  auto promise = std::make_shared<QPromise<std::optional<ExportPreset>>>();
                  promise->start();
                  // finished() comes for accepting and for rejecting, so the chain goes on in both
                  // cases. The preset has to be read here, because the editor deletes itself once
                  // closed.
                  QObject::connect(editor, &QDialog::finished, editor, [editor, promise](int) {
                      promise->addResult(editor->chosenPreset());
                      promise->finish();
                  });
                  editor->open();
                  return promise->future();
              })
        .unwrap()
        .then(app(),
              [self, settings](const std::optional<ExportPreset>& made) -> QFuture<void> {
                  if (!made || !self || self->disposed_ || !self->dialog_) return QtFuture::makeReadyFuture();
                  // Read only now, not when the action began: the write replaces the whole list,
                  // and an older copy would drop presets stored while the editor was open.
                  QList<ExportPreset> custom = decodeExportPresets(settings->state().exportPresets);
                  custom.append(*made);
                  const QString text = encodeExportPresets(custom);
                  const QString id = made->id;
                  return runWithErrorNotice(self->dialog_,
                                            [settings, text] {
                                                return settings->set(QLatin1String(setting_keys::exportPresets), text);
                                            })
                      .then(app(), [self, id](bool stored) {
                          // Selected only once stored: the list shows what the setting holds.
                          if (!stored || !self || self->disposed_ || !self->dialog_) return;
                          // The order matters: selectPreset() leads to refresh(), which looks the
                          // id up in the dropdown. Without the rebuilt list it would find nothing
                          // and leave the box with no selection.
                          self->dialog_->rebuildPresets();
                          self->selectPreset(id);
                      });
              })
        .unwrap();
}

// There is no way back from this. It can run twice, from done() and again from the destructor,
// without further effect.
void ExportDialogState::dispose() { disposed_ = true; }

// ---- ExportDialog ----

ExportDialog::ExportDialog(ProviderContainer& container, QList<ReelDraft> reels, QWidget* parent)
    : QDialog(parent), reels_(std::move(reels)) {
    setObjectName(QStringLiteral("exportDialog"));
    setModal(true);
    followPageDirection();
    // Created before the controls because the pattern field below takes its first text from it. As
    // a child of the dialog it is deleted with it.
    state_ = new ExportDialogState(container, this);
    // Failures while the dialog is open are told inside it, where the user is looking.
    new SnackHost(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(14);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    title_->setWordWrap(true);
    title_->setMaximumWidth(kColumnWidth);
    outer->addWidget(title_);

    auto* scroll = new ColumnScroll(this);
    scroll->setObjectName(QStringLiteral("exportColumnScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column keeps its width; only the height gives way (and then scrolls).
    scroll->setMinimumWidth(kColumnWidth + scroll->verticalScrollBar()->sizeHint().width() + 4);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("exportColumn"));
    content->setFixedWidth(kColumnWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // 1. The preset dropdown and the save-preset button.
    presetLabel_ = plainLabel(content);
    presetLabel_->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(presetLabel_);
    auto* presetRow = new QHBoxLayout();
    presetRow->setSpacing(8);
    presetBox_ = new QComboBox(content);
    presetBox_->setObjectName(QStringLiteral("presetBox"));
    // Sizes the box by a minimum number of characters instead of its longest entry, so a long
    // preset line cannot push the row beyond the column.
    presetBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    presetBox_->setMinimumContentsLength(20);
    presetBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    presetLabel_->setBuddy(presetBox_);
    presetRow->addWidget(presetBox_, 1);
    savePreset_ = new QToolButton(content);
    savePreset_->setObjectName(QStringLiteral("savePresetButton"));
    savePreset_->setIcon(shellIcon(QStringLiteral("add")));
    savePreset_->setIconSize(QSize(20, 20));
    // A tool button takes focus by Tab only unless told otherwise; this adds focus by click.
    savePreset_->setFocusPolicy(Qt::StrongFocus);
    savePreset_->setCursor(Qt::PointingHandCursor);
    presetRow->addWidget(savePreset_);
    column->addLayout(presetRow);

    // 2. The file-name pattern with its placeholders.
    column->addSpacing(8);
    patternLabel_ = plainLabel(content);
    patternLabel_->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(patternLabel_);
    pattern_ = new QLineEdit(content);
    pattern_->setObjectName(QStringLiteral("namePatternField"));
    // Filled before textChanged is connected further down, so the initial text does not come back
    // as an edit.
    pattern_->setText(state_->namePatternText());
    patternLabel_->setBuddy(pattern_);
    column->addWidget(pattern_);
    patternHelp_ = plainLabel(content);
    patternHelp_->setObjectName(QStringLiteral("namePatternHelp"));
    patternHelp_->setProperty("role", QStringLiteral("secondary"));
    patternHelp_->setWordWrap(true);
    QFont small = patternHelp_->font();
    small.setPixelSize(12);
    patternHelp_->setFont(small);
    column->addWidget(patternHelp_);

    // 3. Destination: keep a local copy (with its folder), upload to Drive (with the deletion after it).
    destination_ = new SectionHeader(QString(), nullptr, content);
    column->addWidget(destination_);
    keepLocal_ = checkRow(QStringLiteral("keepLocalBox"), content);
    column->addWidget(keepLocal_);

    folderBox_ = new QFrame(content);
    folderBox_->setObjectName(QStringLiteral("exportFolderBox"));
    // The selector names this one frame on purpose: QLabel derives from QFrame, so a plain QFrame
    // rule would draw the border around the labels inside as well.
    folderBox_->setStyleSheet(QStringLiteral("QFrame#exportFolderBox { border: 1px solid rgba(255,255,255,41);"
                                             " border-radius: 10px; }"));
    auto* box = new QVBoxLayout(folderBox_);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(6);
    auto* pathRow = new QHBoxLayout();
    pathRow->setSpacing(8);
    auto* folderIcon = plainLabel(folderBox_);
    folderIcon->setPixmap(shellIcon(QStringLiteral("folder")).pixmap(18, 18));
    pathRow->addWidget(folderIcon, 0, Qt::AlignTop);
    folderPath_ = new LineClampLabel(QString(), 2, folderBox_);
    folderPath_->setObjectName(QStringLiteral("exportFolderPath"));
    pathRow->addWidget(folderPath_, 1);
    box->addLayout(pathRow);
    auto* buttons = new QWidget(folderBox_);
    auto* wrap = new FlowLayout(6, buttons);
    wrap->setContentsMargins(0, 0, 0, 0);
    pickFolder_ = new QPushButton(publishGlyph(QStringLiteral("drive_folder_upload")), QString(), buttons);
    pickFolder_->setObjectName(QStringLiteral("pickFolderButton"));
    pickFolder_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,77,109,46); border: none; }"
                                              "QPushButton:hover { background: rgba(255,77,109,72); }"
                                              "QPushButton:focus { border: 2px solid rgba(255,255,255,230); }"));
    // Push buttons in a QDialog are auto-default, so a focused one would take over the Enter key.
    // Switching that off here and on the other secondary buttons leaves Enter to the export
    // button, which is set as the default.
    pickFolder_->setAutoDefault(false);
    openFolder_ = new QPushButton(shellIcon(QStringLiteral("folder_open"), QColor(0xFF, 0x7A, 0x93)), QString(), buttons);
    openFolder_->setObjectName(QStringLiteral("openFolderButton"));
    openFolder_->setProperty("flat", true);
    openFolder_->setAutoDefault(false);
    clearFolder_ = new QPushButton(buttons);
    clearFolder_->setObjectName(QStringLiteral("clearFolderButton"));
    clearFolder_->setProperty("flat", true);
    clearFolder_->setAutoDefault(false);
    for (QPushButton* b : {pickFolder_, openFolder_, clearFolder_}) {
        b->setCursor(Qt::PointingHandCursor);
        wrap->addWidget(b);
    }
    box->addWidget(buttons);
    folderNote_ = plainLabel(folderBox_);
    folderNote_->setObjectName(QStringLiteral("exportFolderNote"));
    folderNote_->setProperty("role", QStringLiteral("secondary"));
    folderNote_->setWordWrap(true);
    folderNote_->setFont(small);
    box->addWidget(folderNote_);
    column->addWidget(folderBox_);

    upload_ = checkRow(QStringLiteral("uploadBox"), content);
    column->addWidget(upload_);
    uploadSubtitle_ = plainLabel(content);
    uploadSubtitle_->setObjectName(QStringLiteral("uploadSubtitle"));
    uploadSubtitle_->setProperty("role", QStringLiteral("secondary"));
    uploadSubtitle_->setWordWrap(true);
    uploadSubtitle_->setFont(small);
    uploadSubtitle_->setIndent(26);
    column->addWidget(uploadSubtitle_);
    deleteRow_ = new QWidget(content);
    auto* indent = new QHBoxLayout(deleteRow_);
    indent->setContentsMargins(0, 0, 0, 0);
    // Spacing, not a margin: it stands on the reading side in either direction.
    indent->addSpacing(24);
    deleteAfter_ = checkRow(QStringLiteral("deleteAfterUploadBox"), deleteRow_);
    indent->addWidget(deleteAfter_, 1);
    column->addWidget(deleteRow_);

    // 4. The side files.
    sideFiles_ = new SectionHeader(QString(), nullptr, content);
    column->addWidget(sideFiles_);
    thumbnail_ = checkRow(QStringLiteral("thumbnailBox"), content);
    srt_ = checkRow(QStringLiteral("srtBox"), content);
    captionText_ = checkRow(QStringLiteral("captionTextBox"), content);
    column->addWidget(thumbnail_);
    column->addWidget(srt_);
    column->addWidget(captionText_);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("flat", true);
    cancel_->setAutoDefault(false);
    export_ = new QPushButton(shellIcon(QStringLiteral("ios_share")), QString(), this);
    export_->setObjectName(QStringLiteral("exportButton"));
    export_->setProperty("role", QStringLiteral("filled"));
    export_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(export_);
    outer->addLayout(actions);

    ExportDialogState* s = state_;
    // activated() fires for a choice by the user, not when code sets the index, so rebuilding the
    // list does not select a preset.
    connect(presetBox_, &QComboBox::activated, this, [this, s](int index) {
        if (index >= 0) s->selectPreset(presetBox_->itemData(index).toString());
    });
    connect(savePreset_, &QToolButton::clicked, this, [s] { s->savePreset(); });
    connect(pattern_, &QLineEdit::textChanged, this, [s](const QString& text) { s->setNamePatternText(text); });
    connect(keepLocal_, &QCheckBox::toggled, this, [s](bool on) {
        s->keepLocalCopy = on;
        Q_EMIT s->changed();
    });
    connect(upload_, &QCheckBox::toggled, this, [s](bool on) {
        // If no account is signed in the state stays false, and the refresh triggered by the next
        // line takes the tick off again.
        s->uploadToDrive = on && s->signedIn();
        Q_EMIT s->changed();
    });
    connect(deleteAfter_, &QCheckBox::toggled, this, [s](bool on) {
        s->deleteLocalAfterUpload = on;
        Q_EMIT s->changed();
    });
    // The side-file boxes emit no changed(), since no other control depends on them.
    connect(thumbnail_, &QCheckBox::toggled, this, [s](bool on) { s->withThumbnail = on; });
    connect(srt_, &QCheckBox::toggled, this, [s](bool on) { s->withSrt = on; });
    connect(captionText_, &QCheckBox::toggled, this, [s](bool on) { s->withCaptionText = on; });
    connect(pickFolder_, &QPushButton::clicked, this, [s] { s->pickFolder(); });
    connect(clearFolder_, &QPushButton::clicked, this, [s] { s->clearFolder(); });
    connect(openFolder_, &QPushButton::clicked, this, [this, s] {
        // Path and opener are copied, so the action does not rely on state that may change while
        // it runs.
        const std::optional<QString> folder = s->exportFolder();
        if (!folder) return;
        const ExportDialogState::FolderOpener open = s->revealFolder;
        const QString path = *folder;
        runWithErrorNotice(this, [open, path] { return open(path); });
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, [s] { s->startExport(); });
    // Connected late, so a change emitted earlier, during construction, is not heard; the refresh
    // at the end of this constructor picks it up.
    connect(state_, &ExportDialogState::changed, this, &ExportDialog::refresh);

    rebuildPresets();
    retranslate();
    refresh();
}

// The state is a child object and is deleted only later, by the base class, so it can still be
// used here. This covers a dialog destroyed without being closed first.
ExportDialog::~ExportDialog() { state_->dispose(); }

// Accepting, rejecting and closing the window all pass through here. The state is marked before
// the base class hides the dialog and emits its signals, so their handlers already find it
// disposed.
void ExportDialog::done(int result) {
    state_->dispose();
    QDialog::done(result);
}

void ExportDialog::followPageDirection() {
    // A window takes the application's reading direction, not its page's: the view that holds the
    // language (the root view, inside the window this dialog opens over) also holds the direction.
    if (LocalizationScope* scope = LocalizationScope::find(this)) {
        if (QWidget* owner = scope->owner()) {
            setLayoutDirection(owner->layoutDirection());
            return;
        }
    }
    if (parentWidget() != nullptr) setLayoutDirection(parentWidget()->layoutDirection());
}

void ExportDialog::showEvent(QShowEvent* event) {
    // The dialog joins its page's language once shown; the stored presets are read again.
    followPageDirection();
    retranslate();
    rebuildPresets();
    QDialog::showEvent(event);
    presetBox_->setFocus();
}

void ExportDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        followPageDirection();
        retranslate();
        rebuildPresets();
    }
    QDialog::changeEvent(event);
}

void ExportDialog::rebuildPresets() {
    // Clearing the box and adding the first entry both move the current index; blocked signals
    // keep those intermediate steps from being reported.
    const QSignalBlocker quiet(presetBox_);
    presetBox_->clear();
    int selected = -1;
    for (const ExportPreset& p : state_->listedPresets()) {
        // The count before adding is the index the entry will get: with three entries in the box,
        // the match lands at index 3.
        if (p.id == state_->preset.id) selected = presetBox_->count();
        presetBox_->addItem(exportPresetLine(p), p.id);
    }
    // Stays -1, an empty selection, when the chosen preset is no longer listed. The state still
    // holds that preset, and an export would use it.
    presetBox_->setCurrentIndex(selected);
}

void ExportDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const QString title =
        reels_.size() == 1 ? l10n->exportNamed(reels_.first().title) : l10n->exportReels(qint64(reels_.size()));
    setWindowTitle(title);
    title_->setText(title);
    presetLabel_->setText(l10n->presetLabel());
    savePreset_->setToolTip(l10n->newPreset());
    savePreset_->setAccessibleName(l10n->newPreset());
    patternLabel_->setText(l10n->fileName());
    // The placeholders are appended outside the translation because they have to be typed exactly
    // like this in every language.
    patternHelp_->setText(l10n->placeholders() + QStringLiteral(" {project} {reel} {date} {preset}"));
    destination_->setTitle(l10n->destination());
    keepLocal_->setText(buttonText(l10n->saveLocally()));
    pickFolder_->setText(buttonText(l10n->chooseEllipsis()));
    openFolder_->setText(buttonText(l10n->openFolderIn(tooltexts::fileManagerName(*l10n))));
    clearFolder_->setText(buttonText(l10n->useProjectFolder()));
    folderNote_->setText(l10n->folderUsedAgainLater());
    upload_->setText(buttonText(l10n->uploadToGoogleDrive()));
    deleteAfter_->setText(buttonText(l10n->deleteLocalFileAfterUpload()));
    sideFiles_->setTitle(l10n->companionFiles());
    thumbnail_->setText(buttonText(l10n->thumbnailJpg()));
    srt_->setText(buttonText(l10n->subtitlesSrt()));
    captionText_->setText(buttonText(l10n->titleCaptionHashtagsCaption()));
    cancel_->setText(buttonText(l10n->cancel()));
    export_->setText(buttonText(l10n->exportStep()));
    // The folder line and the upload subtitle depend on both language and state, so their texts
    // are set in refresh().
    refresh();
}

// Reads the state and writes only to controls, so it can be called at any time once they exist and
// the result does not depend on which change caused it.
void ExportDialog::refresh() {
    const auto l10n = AppLocalizations::of(this);
    ExportDialogState* s = state_;
    setCheckedQuietly(keepLocal_, s->keepLocalCopy);
    setCheckedQuietly(upload_, s->uploadToDrive);
    setCheckedQuietly(deleteAfter_, s->deleteLocalAfterUpload);
    setCheckedQuietly(thumbnail_, s->withThumbnail);
    setCheckedQuietly(srt_, s->withSrt);
    setCheckedQuietly(captionText_, s->withCaptionText);
    const int at = presetBox_->findData(s->preset.id);
    // Leaves the box alone when the index is already right. findData() returns -1 for an id that
    // is not listed, which clears the selection.
    if (at != presetBox_->currentIndex()) {
        const QSignalBlocker quiet(presetBox_);
        presetBox_->setCurrentIndex(at);
    }

    const std::optional<QString>& folder = s->exportFolder();
    // Hiding the box does not forget the folder: it stays in the state and shows up again when the
    // local copy is ticked.
    folderBox_->setVisible(s->keepLocalCopy);
    folderPath_->setFullText(folder ? *folder : l10n->projectRendersFolder());
    folderPath_->setProperty("role", folder ? QString() : QStringLiteral("secondary"));
    // Qt evaluates style rules that depend on a property when a widget is polished, so a changed
    // role takes effect only after removing and reapplying the style.
    folderPath_->style()->unpolish(folderPath_);
    folderPath_->style()->polish(folderPath_);
    openFolder_->setVisible(folder.has_value());
    clearFolder_->setVisible(folder.has_value());
    folderNote_->setVisible(folder.has_value());

    upload_->setEnabled(s->signedIn());
    uploadSubtitle_->setText(s->signedIn() ? l10n->folderClipvaneProject() : l10n->signInToGoogleFirst());
    deleteRow_->setVisible(s->uploadToDrive);
    // With local copy and upload both unticked the button is disabled; either one is enough to
    // enable it, unless an export is already being started.
    export_->setEnabled(s->canExport() && !s->exporting());
}

void registerExportDialog(ProviderContainer& container) {
    // The factory keeps this pointer and uses it for each dialog it opens, so the container must
    // live as long as the factory can be called.
    ProviderContainer* c = &container;
    setExportDialogFactory([c](QWidget* parent, const QList<ReelDraft>& reels) -> QDialog* {
        // No reels, no dialog: the caller has to expect a null result.
        if (reels.isEmpty()) return nullptr;
        return new ExportDialog(*c, reels, parent);
    });
}

}  // namespace cutloom
