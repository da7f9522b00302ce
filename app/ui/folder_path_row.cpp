/*
 * Shows one folder setting and reports presses on its buttons through callbacks, without changing
 * the path itself. setPath() stores the path, writes the second line and starts lookUpFreeSpace(),
 * which asks a worker thread; the answer comes back on the UI thread, where showFreeSpace() fills
 * or hides the third line. The counter lookup_ ties an answer to the path it was asked for.
 * retranslate() sets the language-dependent texts again when the language or the parent changes
 * and when the row is shown.
 */
#include "app/ui/folder_path_row.h"

#include "app/core/shared_functions.h"
#include "app/l10n/localizations.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QDir>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {
// A path reads left to right also in a right-to-left page ("/home/…", not "home/…/").
QString isolatedLeftToRight(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

QPushButton* textButton(QWidget* parent, const QString& name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    // Enter and Return press it as Space does (outside a dialog a push button answers Space only).
    b->setAutoDefault(true);
    return b;
}
}  // namespace

FolderPathRow::FolderPathRow(const QString& title, const std::optional<QString>& path, const QString& placeholder,
                             std::function<void()> onChange, std::function<void()> onReset, FreeSpaceLookup freeSpace,
                             QWidget* parent)
    : QWidget(parent), placeholder_(placeholder), onChange_(std::move(onChange)), freeSpace_(std::move(freeSpace)) {
    setObjectName(QStringLiteral("folderPathRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    icon_ = plainLabel(this);
    icon_->setObjectName(QStringLiteral("folderIcon"));
    icon_->setFixedSize(20, 20);
    icon_->setPixmap(shellIcon(QStringLiteral("folder"), QColor(255, 255, 255, 138)).pixmap(20, 20));
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    title_ = new DirectionLabel(this);
    title_->setObjectName(QStringLiteral("folderTitle"));
    title_->setWordWrap(true);
    theme::setTextStyle(title_, 14, 600, Qt::white);
    texts->addWidget(title_);
    path_label_ = new LineClampLabel(QString(), 2, this);
    path_label_->setObjectName(QStringLiteral("folderPath"));
    theme::setTextStyle(path_label_, 12, 400, QColor(255, 255, 255, 138));
    texts->addWidget(path_label_);
    free_ = new DirectionLabel(this);
    free_->setObjectName(QStringLiteral("folderFreeSpace"));
    theme::setTextStyle(free_, 12, 400, QColor(255, 255, 255, 97));
    free_->hide();
    texts->addWidget(free_);
    row->addLayout(texts, 1);

    reset_ = textButton(this, QStringLiteral("folderReset"));
    connect(reset_, &QPushButton::clicked, this, [this] {
        // Tested at the click, since setOnReset() may have replaced or cleared the callback after
        // this connection was made.
        if (onReset_) onReset_();
    });
    row->addWidget(reset_, 0, Qt::AlignVCenter);
    change_ = textButton(this, QStringLiteral("folderChange"));
    connect(change_, &QPushButton::clicked, this, [this] {
        if (onChange_) onChange_();
    });
    row->addWidget(change_, 0, Qt::AlignVCenter);

    // The setters write to the labels and buttons, so they run only once all of these exist.
    setTitle(title);
    setOnReset(std::move(onReset));
    setPath(path);
    retranslate();
}

void FolderPathRow::setTitle(const QString& title) {
    title_->setText(title);
    // The buttons' own texts do not name the folder; the title as description tells a screen
    // reader which one they act on.
    change_->setAccessibleDescription(title);
    reset_->setAccessibleDescription(title);
}

void FolderPathRow::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    // With a path set the new placeholder is only stored; it appears once setPath() clears the
    // path.
    if (!path_) path_label_->setFullText(placeholder_);
}

void FolderPathRow::setOnReset(std::function<void()> onReset) {
    onReset_ = std::move(onReset);
    reset_->setVisible(bool(onReset_));
}

void FolderPathRow::setPath(const std::optional<QString>& path) {
    std::optional<QString> next;
    // Trimmed for the test only: a path of two blanks counts as none, while "/clips " keeps its
    // last space.
    if (path && !path->trimmed().isEmpty()) next = *path;
    const bool changed = next != path_;
    path_ = next;
    path_label_->setFullText(path_ ? isolatedLeftToRight(shownText()) : placeholder_);
    // The same path asks again while its free space is unknown, so setting it once more retries a
    // failed lookup; a known number is kept.
    if (changed || (!freeBytes_ && path_)) lookUpFreeSpace();
}

QString FolderPathRow::shownText() const { return path_ ? QDir::toNativeSeparators(*path_) : placeholder_; }

void FolderPathRow::lookUpFreeSpace() {
    // Each call outdates the earlier ones, also when the path was cleared: if path A got number 1
    // and path B number 2, A's late answer finds 1 != 2 and is dropped.
    const int lookup = ++lookup_;
    freeBytes_.reset();
    showFreeSpace();
    if (!path_ || !freeSpace_) return;
    // Asking the file system can take a while on a network or sleeping drive: never on this thread.
    auto* watcher = new QFutureWatcher<std::optional<qint64>>(this);
    connect(watcher, &QFutureWatcher<std::optional<qint64>>::finished, this, [this, watcher, lookup] {
        // Deleted later because this runs inside the watcher's own signal.
        watcher->deleteLater();
        if (lookup != lookup_) return;  // the path changed meanwhile
        std::optional<qint64> bytes;
        try {
            bytes = watcher->result();
        } catch (...) {
            bytes.reset();  // a failed lookup leaves the line out
        }
        if (bytes && *bytes < 0) bytes.reset();
        freeBytes_ = bytes;
        showFreeSpace();
        Q_EMIT freeSpaceLookedUp();
    });
    // Set after the connection above, so a quick answer is not missed. The worker gets copies of
    // the lookup and the path and touches no member, since it can still be running when the row is
    // gone.
    watcher->setFuture(QtConcurrent::run([lookup = freeSpace_, path = *path_]() -> std::optional<qint64> {
        try {
            return lookup(path);
        } catch (...) {
            return std::nullopt;
        }
    }));
}

void FolderPathRow::showFreeSpace() {
    const bool known = path_ && freeBytes_;
    // Built from the stored number each time, so retranslate() can change the language without a
    // new lookup.
    if (known) free_->setText(AppLocalizations::of(this)->freeSpace(formatByteSize(*freeBytes_)));
    free_->setVisible(known);
}

void FolderPathRow::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    reset_->setText(l10n->resetAction());
    change_->setText(l10n->changeAction());
    showFreeSpace();
}

void FolderPathRow::changeEvent(QEvent* event) {
    // Built before it joins its page: the page's language applies once it is placed there.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

void FolderPathRow::showEvent(QShowEvent* event) {
    retranslate();  // the language of the page it was placed in, however deep
    QWidget::showEvent(event);
}

}  // namespace cutloom
