/*
 * Shows one kind of library entry at a time and hands the picked one back through a future. A new
 * kind or search text goes through watch(), which replaces the watched query; that query's change
 * signal leads to showList(), which rebuilds the rows. Deletes, tag edits and imports leave the
 * rows alone: they go to the repository or a service, and the query brings the outcome. The
 * playing id is kept outside the rows, so markPlaying() can put the mark back after a rebuild.
 * Previews, deletes, tag edits and imports run through guarded(), which decides how a failure is
 * told.
 */
#include "app/editor/panels/audio/audio_library_panel.h"

#include "app/core/app_failure.h"
#include "app/core/timecode.h"
#include "app/editor/panels/audio/audio_entry_clip.h"
#include "app/l10n/localizations.h"
#include "app/player/media_player.h"
#include "app/ui/plain_text.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {

// The segments, their button names and the labels in retranslate() all rely on this order, so a
// kind added or moved here needs the same change there.
const QStringList& kindNames() {
    static const QStringList names{QStringLiteral("music"), QStringLiteral("sfx"), QStringLiteral("voiceOver")};
    return names;
}

QToolButton* iconButton(const QString& glyph, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(shellIcon(glyph));
    b->setIconSize(QSize(20, 20));
    // A QToolButton takes focus by Tab alone by default. With strong focus a click takes it too,
    // so after a clicked delete showList() knows where the focus was and can put it back.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

}  // namespace

AudioLibraryPanel::AudioLibraryPanel(Services services, QWidget* parent) : QDialog(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("audioLibraryPanel"));
    // Qt does not hand a layout direction down to a child that is a window, so the dialog copies
    // it from its parent.
    if (parent) setLayoutDirection(parent->layoutDirection());
    setModal(true);
    resize(620, 560);
    // The player is optional: without one the play buttons stay in the rows, but togglePreview()
    // returns at once.
    if (services_.makePlayer) player_ = services_.makePlayer();
    if (player_) {
        // A file the player cannot open is told as an error; the entry is not marked as playing.
        connect(player_.get(), &MediaPlayer::loadFailed, this, [this](const QString&, const QString& message) {
            playing_.reset();
            markPlaying();
            // A future that has already failed is passed as the action, so the message takes the
            // same way to the user as the failure of a real action.
            guarded([message] {
                return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(ValidationFailure(message)));
            });
        });
    }

    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // One segment always chosen, marked as such; Tab enters the row on it and the arrows move the choice.
    kinds_ = new SegmentedChoice(this);
    kinds_->setObjectName(QStringLiteral("audioLibraryKinds"));
    QList<SegmentedChoice::Segment> segments;
    // The labels stay empty here; retranslate() fills them in before the constructor ends.
    for (const QString& kind : kindNames()) segments.append({kind, QString()});
    kinds_->setSegments(segments, kind_);
    const QList<QAbstractButton*> kindButtons = kinds_->buttons();
    for (int i = 0; i < kindButtons.size(); ++i) {
        kindButtons[i]->setObjectName(QStringLiteral("kind-") + kindNames()[i]);
        // kindButton() finds a button by this property, so it has to hold the kind exactly as
        // kindNames() spells it.
        kindButtons[i]->setProperty("kind", kindNames()[i]);
    }
    connect(kinds_, &SegmentedChoice::valueChanged, this, [this](const QVariant& kind) { setKind(kind.toString()); });
    top->addWidget(kinds_);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("audioLibrarySearch"));
    search_->setClearButtonEnabled(true);
    search_->addAction(shellIcon(QStringLiteral("search"), theme::secondaryText), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, &AudioLibraryPanel::setQuery);
    top->addWidget(search_, 1);
    column->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    listBox_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(listBox_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    // The stretch stays the last item: showList() inserts its rows by index from 0, ahead of it,
    // so a short list sits at the top.
    listLayout_->addStretch(1);
    scroll->setWidget(listBox_);
    column->addWidget(scroll, 1);

    empty_ = new EmptyStateView(shellIcon(QStringLiteral("library_music"), theme::secondaryText), QString(), QString(),
                                nullptr, this);
    empty_->setObjectName(QStringLiteral("audioLibraryEmpty"));
    empty_->hide();
    column->addWidget(empty_, 1);
    listError_ = plainLabel(this);
    listError_->setWordWrap(true);
    listError_->hide();
    column->addWidget(listError_);

    auto* actions = new QHBoxLayout;
    import_ = new QPushButton(this);
    import_->setObjectName(QStringLiteral("audioLibraryImport"));
    import_->setIcon(shellIcon(QStringLiteral("upload_file")));
    connect(import_, &QPushButton::clicked, this, [this] { pickAudioFiles(); });
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("audioLibraryClose"));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(import_);
    actions->addStretch(1);
    actions->addWidget(close_);
    column->addLayout(actions);

    // Both calls need all the widgets made above: retranslate() sets their texts, and watch() ends
    // in showList(), which also uses the search field and the two bottom buttons for the tab
    // order.
    retranslate();
    watch();
}

AudioLibraryPanel::~AudioLibraryPanel() {
    // The query is shared and may outlive the dialog. QObject would cut the connection only after
    // the members that showList() uses are destroyed, so it is cut here first.
    if (list_) disconnect(list_.get(), nullptr, this, nullptr);
    // The preview ends with the dialog.
    if (player_) player_->destroy();
}

QFuture<std::optional<AudioLibraryChoice>> AudioLibraryPanel::ask(QWidget* context, Services services) {
    auto* dialog = new AudioLibraryPanel(std::move(services), context);
    // Nobody else keeps the pointer, so the dialog deletes itself on closing. That deletion is
    // deferred, which leaves choice() readable in the handler of `finished`.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto promise = std::make_shared<QPromise<std::optional<AudioLibraryChoice>>>();
    promise->start();
    // Accepting, rejecting and closing the window all arrive here, and the choice is empty unless
    // a pick button set it. The handler holds the promise, so a dialog destroyed before it
    // finishes gives the promise up unfinished, which cancels the future.
    connect(dialog, &QDialog::finished, dialog, [dialog, promise](int) {
        promise->addResult(dialog->choice());
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

// An unknown kind gives nullptr, and so would a button that is not a QPushButton.
QPushButton* AudioLibraryPanel::kindButton(const QString& kind) const {
    for (QAbstractButton* b : kinds_->buttons()) {
        if (b->property("kind").toString() == kind) return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

void AudioLibraryPanel::setKind(const QString& kind) {
    if (!kindNames().contains(kind)) return;
    // Callers outside come here as well as the segment row itself, so the row is brought in line
    // first. A kind that is already shown starts no new query.
    kinds_->setValue(kind);
    if (kind == kind_) return;
    kind_ = kind;
    watch();
}

void AudioLibraryPanel::setQuery(const QString& query) {
    if (query == query_) return;
    // Stored before the field is set: setText() emits textChanged, which calls this method again,
    // and that inner call must find the query unchanged and return. One change thus starts one
    // query.
    query_ = query;
    if (search_->text() != query) search_->setText(query);
    watch();
}

void AudioLibraryPanel::watch() {
    // Cut off before it is dropped: if something else still holds the old query, its signals would
    // otherwise go on rebuilding the list.
    if (list_) disconnect(list_.get(), nullptr, this, nullptr);
    list_.reset();
    if (!services_.repository) return;
    // The repository leaves a query of only spaces unfiltered and matches the trimmed text.
    list_ = services_.repository->watchSearch(kind_, query_);
    connect(list_.get(), &WatchedQueryBase::changed, this, &AudioLibraryPanel::showList);
    // Drawn at once and not only on the next change, since the new query may hold a value already;
    // if it does not, this clears the rows of the previous kind or search.
    showList();
}

void AudioLibraryPanel::showList() {
    const auto l10n = AppLocalizations::of(this);
    // The list is made anew on every change of the table (a tag stored, an entry deleted): the
    // keyboard focus on one of its buttons goes to the same button of the same entry, or of the
    // entry now in its place, instead of wandering off with the old widgets.
    QString focusId;
    int focusPart = -1;
    const int focusIndex = [&] {
        QWidget* focused = focusWidget();
        for (int i = 0; i < order_.size(); ++i) {
            // The part is the button's index in buttonsOf(): 0 play, 1 tags, 2 delete, 3 pick. A
            // focus outside the rows gives -1 for each of them, and the rebuild then leaves the
            // focus alone.
            const int part = buttonsOf(rows_.value(order_[i])).indexOf(focused);
            if (part < 0) continue;
            focusId = order_[i];
            focusPart = part;
            return i;
        }
        return -1;
    }();
    // Parked on the list box first, because Qt moves the focus on by itself when the widget that
    // has it is hidden.
    if (focusIndex >= 0) listBox_->setFocus(Qt::OtherFocusReason);
    for (const EntryRow& r : std::as_const(rows_)) {
        // Hiding takes the row out of the layout at once, while its deletion waits for the event
        // loop: the rebuild may have been started from a click on one of these buttons, which must
        // still exist when its signal returns.
        r.row->hide();
        r.row->deleteLater();
    }
    rows_.clear();
    order_.clear();
    listError_->setVisible(list_ && list_->hasError());
    if (list_ && list_->hasError()) listError_->setText(list_->errorText());
    // No value means not loaded yet, which is not the same as an empty library, so the empty view
    // stays hidden. There is no row left to take the focus, so the search field gets it.
    if (!list_ || !list_->hasValue()) {
        empty_->hide();
        if (focusIndex >= 0) search_->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QList<AudioLibraryRow>& entries = *list_->value();
    empty_->setVisible(entries.isEmpty());
    scroll_->setVisible(!entries.isEmpty());
    QPointer<AudioLibraryPanel> self(this);
    int at = 0;
    for (const AudioLibraryRow& entry : entries) {
        EntryRow r;
        r.row = new QWidget(listBox_);
        r.row->setObjectName(QStringLiteral("audioEntry-") + entry.id);
        auto* line = new QHBoxLayout(r.row);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(6);
        r.play = iconButton(QStringLiteral("play_arrow"), r.row);
        // Each handler keeps its own copy of the entry as listed. A stored change brings a rebuilt
        // list, and with it handlers with new copies.
        connect(r.play, &QToolButton::clicked, this, [self, entry] {
            if (self) self->togglePreview(entry);
        });
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        r.title = plainLabel(entry.title, r.row);
        // With the width ignored, a long title is cut off at the row's edge instead of widening
        // the row and pushing the buttons out of view.
        r.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        r.subtitle = plainLabel(subtitleOf(entry), r.row);
        r.subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        theme::setTextStyle(r.subtitle, 12, 400, theme::secondaryText);
        texts->addWidget(r.title);
        texts->addWidget(r.subtitle);
        r.tags = iconButton(QStringLiteral("local_offer"), r.row);
        r.tags->setToolTip(l10n->editTagsTooltip());
        r.tags->setAccessibleName(l10n->editTagsTooltip());
        connect(r.tags, &QToolButton::clicked, this, [self, entry] {
            if (!self || !self->services_.editTags) return;
            self->guarded([self, entry]() -> QFuture<void> {
                if (!self) return QtFuture::makeReadyFuture();
                // The answer is dropped, since stored tags come back through the watched query.
                return self->services_.editTags(self, entry).then([](bool) {});
            });
        });
        r.remove = iconButton(QStringLiteral("delete_outline"), r.row);
        r.remove->setToolTip(l10n->removeLibrary());
        r.remove->setAccessibleName(l10n->removeLibrary());
        connect(r.remove, &QToolButton::clicked, this, [self, entry] {
            if (!self || !self->services_.repository) return;
            // The preview of an entry is paused before the entry is deleted; that of another one
            // plays on.
            if (self->playing_ == entry.id && self->player_) {
                self->player_->setPaused(true);
                self->playing_.reset();
            }
            // The action holds the repository itself and not the dialog, so closing the dialog
            // meanwhile does not take the repository away from a running delete.
            const auto repository = self->services_.repository;
            self->guarded([repository, entry] { return repository->deleteEntry(entry.id).then([](qint64) {}); });
        });
        r.pick = new QPushButton(l10n->useAction(), r.row);
        r.pick->setProperty("role", QStringLiteral("filled"));
        connect(r.pick, &QPushButton::clicked, this, [self, entry] {
            if (!self) return;
            // The role follows the kind shown, not the entry. The choice must be set before
            // accept(), because ask() reads it as soon as `finished` is emitted.
            self->choice_ = AudioLibraryChoice{entry, audioRoleOfKind(self->kind_)};
            self->accept();
        });
        line->addWidget(r.play);
        line->addLayout(texts, 1);
        line->addWidget(r.tags);
        line->addWidget(r.remove);
        line->addWidget(r.pick);
        listLayout_->insertWidget(at++, r.row);
        // The hash finds a row by id but has no order, so the query's order is kept beside it; the
        // two are always filled and cleared together.
        rows_.insert(entry.id, r);
        order_ << entry.id;
    }
    // Tab goes from the search field through the list, entry by entry, to the actions below it.
    QWidget* previous = search_;
    for (const QString& id : std::as_const(order_)) {
        for (QWidget* w : buttonsOf(rows_.value(id))) {
            setTabOrder(previous, w);
            previous = w;
        }
    }
    setTabOrder(previous, import_);
    setTabOrder(import_, close_);
    if (focusIndex >= 0) {
        // Take entries a, b, c. If b had the focus and is gone, index 1 now holds c. If c had it
        // and is gone, index 2 is limited to 1, which is b. An emptied list gives -1 and the
        // search field gets the focus.
        const int at = order_.contains(focusId) ? int(order_.indexOf(focusId)) : std::min(focusIndex, int(order_.size()) - 1);
        QWidget* target = at >= 0 ? buttonsOf(rows_.value(order_[at])).value(focusPart) : static_cast<QWidget*>(search_);
        target->setFocus(Qt::OtherFocusReason);
        if (at >= 0) static_cast<QScrollArea*>(scroll_)->ensureWidgetVisible(target);
    }
    // A playing entry that left the list (deleted, other kind) keeps playing until stopped.
    markPlaying();
}

// The order serves both the tab order and the index by which showList() finds a button again. The
// default row that the hash returns for an unknown id gives an empty list.
QList<QWidget*> AudioLibraryPanel::buttonsOf(const EntryRow& row) {
    if (!row.row) return {};
    return {row.play, row.tags, row.remove, row.pick};
}

QString AudioLibraryPanel::subtitleOf(const AudioLibraryRow& entry) const {
    const auto l10n = AppLocalizations::of(this);
    QStringList parts{formatTimeLabel(entry.durationMs, false)};
    if (!entry.license.trimmed().isEmpty()) parts << entry.license;
    if (!entry.tags.trimmed().isEmpty()) parts << entry.tags;
    // The disk is looked at each time a row is made, so a file that vanishes while the list is
    // open is marked at the next rebuild.
    if (!QFileInfo(entry.path).isFile()) parts << l10n->fileMissing();
    return parts.join(QStringLiteral(" • "));
}

void AudioLibraryPanel::markPlaying() {
    const auto l10n = AppLocalizations::of(this);
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        // An empty playing id equals no key, so after a stop all rows go back to the play icon.
        const bool playing = playing_ == it.key();
        it->play->setIcon(shellIcon(playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"),
                                    playing ? theme::accent : QColor(Qt::white)));
        it->play->setProperty("playing", playing);
        it->play->setToolTip(playing ? l10n->stopPreview() : l10n->preview());
        it->play->setAccessibleName(it->play->toolTip());
    }
}

// With the notice runner the failure is shown and the future tells whether the action succeeded.
// Without it the failure stays in the returned future for the caller to handle.
QFuture<bool> AudioLibraryPanel::guarded(std::function<QFuture<void>()> action) {
    if (services_.runWithErrorNotice) return services_.runWithErrorNotice(std::move(action));
    return action().then([] { return true; });
}

QFuture<void> AudioLibraryPanel::togglePreview(const AudioLibraryRow& entry) {
    if (!player_) return QtFuture::makeReadyFuture();
    QPointer<AudioLibraryPanel> self(this);
    // Stopping clears the mark first, without waiting for the player, and then only pauses. Since
    // the mark is gone, the next click on the entry opens the file anew instead of resuming.
    if (playing_ == entry.id) {
        playing_.reset();
        markPlaying();
        return player_->setPaused(true);
    }
    // The continuations below have the dialog as their context, so they are dropped once it is
    // destroyed; that is what lets them hold the player, which the dialog owns, by a plain
    // pointer.
    MediaPlayer* player = player_.get();
    const QString path = entry.path;
    const QString id = entry.id;
    return guarded([self, player, path, id]() -> QFuture<void> {
               // Open, unpause and mark run strictly one after the other, and a failure in one
               // skips those after it.
               return player->open(path)
                   .then(self.data(), [player] { return player->setPaused(false); })
                   .unwrap()
                   .then(self.data(), [self, id] {
                       // Marked only once the player took the file: a file it cannot open leaves the mark.
                       if (!self) return;
                       self->playing_ = id;
                       self->markPlaying();
                   });
           })
        .then([](bool) {});
}

QFuture<void> AudioLibraryPanel::pickAudioFiles() {
    if (!services_.pickAudioFiles || !services_.importFiles) return QtFuture::makeReadyFuture();
    QPointer<AudioLibraryPanel> self(this);
    return services_.pickAudioFiles()
        .then(this, [self](const QStringList& paths) -> QFuture<void> {
            // Nothing is imported if the picker was cancelled or the dialog was closed while it
            // was open.
            if (!self || paths.isEmpty() || !self->isVisible()) return QtFuture::makeReadyFuture();
            // Read after the picker has closed and then copied, so switching the kind during a
            // long import does not split the files between two kinds.
            const QString kind = self->kind_;
            const auto import = self->services_.importFiles;
            return self->guarded([import, paths, kind] {
                       return import(paths, kind).then([](const QList<AudioLibraryRow>&) {});
                   })
                .then([](bool) {});
        })
        .unwrap();
}

void AudioLibraryPanel::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->audioLibrary());
    kinds_->setLabels({l10n->music(), l10n->sfx(), l10n->voiceOver()});
    search_->setPlaceholderText(l10n->searchTitleTag());
    import_->setText(l10n->importFile());
    close_->setText(l10n->closeTooltip());
    auto* empty = static_cast<EmptyStateView*>(empty_);
    empty->setTitle(l10n->libraryEmpty());
    empty->setMessage(l10n->importOwnRoyaltyFree());
}

void AudioLibraryPanel::keyPressEvent(QKeyEvent* event) {
    // Enter in the search field ends nothing: the list follows the typing already, and handed on
    // to the dialog it would press its default button, the first kind.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && search_->hasFocus()) {
        event->accept();
        return;
    }
    // Everything else stays with QDialog, including Escape, which rejects the dialog and so closes
    // it without a choice.
    QDialog::keyPressEvent(event);
}

void AudioLibraryPanel::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // retranslate() covers the fixed parts alone; the texts inside the rows are made in
        // showList(), so the rows are rebuilt as well.
        retranslate();
        showList();
    }
}

}  // namespace cutloom
