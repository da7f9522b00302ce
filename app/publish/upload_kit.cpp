/*
 * Shows the sheet for one planned upload: the file to post, the texts to copy, the links to open
 * and the buttons that finish, postpone or delete the entry. The constructor builds the widgets
 * once, fills in their texts and then measures the height; a language change repeats the last two
 * steps in the same order. The sheet works from the content handed to it and does not read the
 * entry again. Deleting, skipping, snoozing and marking done all pass through runAction, which
 * allows one write at a time and closes the sheet only after a successful one. Copying and opening
 * links leave the entry as it is and the sheet open.
 */
#include "app/publish/upload_kit.h"

#include "app/core/shared_functions.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/publish/schedule_times.h"
#include "app/tools/tool_texts.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace cutloom {

namespace {

QPixmap platformDot(const QColor& colour) {
    // A dot of radius 8.
    QPixmap dot(16, 16);
    // A new QPixmap has undefined pixels; without the fill, the corners around the circle could
    // show leftovers.
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, 16, 16));
    return dot;
}

// A hash sign for the hashtags row (the glyph set has none).
QIcon hashIcon(const QColor& colour) {
    // Drawn larger than it is shown: iconLabel asks for 20 x 20, which takes 40 x 40 pixels on a
    // screen at double scale, still below 48.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
    // The uprights lean, from x = 19 at the top to 15 at the bottom, and the cross strokes shift
    // by 1 to follow the slant.
    p.drawLine(QPointF(19, 8), QPointF(15, 40));
    p.drawLine(QPointF(33, 8), QPointF(29, 40));
    p.drawLine(QPointF(9, 18), QPointF(40, 18));
    p.drawLine(QPointF(8, 30), QPointF(39, 30));
    return QIcon(pix);
}

// The fixed 24 x 24 box around a 20 x 20 picture makes the texts beside the icons start at the
// same x, whatever the glyph's own shape.
QLabel* iconLabel(const QIcon& icon, QWidget* parent) {
    auto* label = plainLabel(parent);
    label->setPixmap(icon.pixmap(20, 20));
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A missing path, an empty path and a folder all count as no file. The disk is asked on each call,
// so the answer holds only for that moment.
bool existingFile(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return false;
    const QFileInfo info(*path);
    return info.exists() && info.isFile();
}

}  // namespace

// The latest export goes first, and the reel's last render steps in when that export was never
// made or its file has since been deleted or moved. With neither on disk the result is empty, and
// the sheet then shows a placeholder and no reveal button.
std::optional<QString> chooseUploadKitFile(const std::optional<ExportRow>& latestExport, const ReelRow& reel) {
    if (latestExport && existingFile(latestExport->localPath)) return latestExport->localPath;
    if (existingFile(reel.lastRenderPath)) return reel.lastRenderPath;
    return std::nullopt;
}

// `content` has been moved from by the time the platform is parsed, so the parse reads content_.
// Members are initialised in the order the class declares them, so content_ has to be declared
// before platform_. A stored name that matches no platform gives `other`.
UploadKitDialog::UploadKitDialog(UploadKitContent content, std::shared_ptr<SchedulesRepository> schedules, Snooze snooze,
                                 QWidget* parent)
    : QDialog(parent),
      content_(std::move(content)),
      schedules_(std::move(schedules)),
      snoozeAction_(std::move(snooze)),
      platform_(parseSchedulePlatform(content_.entry.schedule.platform)) {
    setObjectName(QStringLiteral("uploadKitDialog"));
    build();
    // Notices of the kit (copies, failed actions) show over the kit itself.
    new SnackHost(this);
    // The texts must be in place before the height is measured, since the wrapped lines decide how
    // tall the sheet is.
    retranslate();
    fitContent();
}

void UploadKitDialog::fitContent() {
    // The whole sheet when it fits on the screen; beyond that it scrolls.
    QWidget* body = scroll_->widget();
    body->adjustSize();
    QLayout* layout = body->layout();
    // Wrapped labels get taller as they get narrower, so the height is asked for at the width the
    // sheet really has. The plain size hint serves only a layout with no such dependency.
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth) : layout->totalSizeHint().height();
    // A little room below the last line.
    scroll_->setMinimumHeight(qMin(wanted + 4, kMaxContentHeight));
}

// Runs once, from the constructor. The note, the reveal button, the Drive row and the upload page
// button are made only when the content or platform calls for them, so code that uses their
// pointers later has to test them first. Most texts are left empty here for retranslate to fill.
void UploadKitDialog::build() {
    const ReelRow& reel = content_.entry.reel;
    const ScheduleRow& row = content_.entry.schedule;
    // fromRgba keeps the alpha part of the value, which fromRgb would ignore.
    const QColor colour = QColor::fromRgba(info(platform_).color);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    dot_ = plainLabel(this);
    dot_->setObjectName(QStringLiteral("platformDot"));
    dot_->setPixmap(platformDot(colour));
    dot_->setFixedSize(16, 16);
    title_ = new DirectionLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    title_->setWordWrap(true);
    // Set here once, window title included: retranslate does not touch it, as it holds no
    // translated words.
    title_->setText(QStringLiteral("Upload Kit • ") + reel.title);
    setWindowTitle(title_->text());
    heading->addWidget(dot_, 0, Qt::AlignVCenter);
    heading->addWidget(title_, 1);
    column->addLayout(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("uploadKitContent"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the sheet grow with the visible area when the dialog is made taller; the stretch at its
    // end takes up the extra height.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet lies on the dialog itself, with no box of its own.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("uploadKitSheet"));
    body->setAutoFillBackground(false);
    // The rule names the sheet's own id. A bare "background: transparent" would pass down to the
    // child widgets as well.
    body->setStyleSheet(QStringLiteral("QWidget#uploadKitSheet { background: transparent; }"));
    // Has to be the same width fitContent measures with, or the lines would wrap differently from
    // the computed height.
    body->setFixedWidth(kWidth);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);

    summary_ = new DirectionLabel(body);
    summary_->setObjectName(QStringLiteral("kitSummary"));
    summary_->setProperty("role", QStringLiteral("secondary"));
    summary_->setWordWrap(true);
    content->addWidget(summary_);
    if (!row.note.isEmpty()) {
        note_ = new DirectionLabel(body);
        note_->setObjectName(QStringLiteral("kitNote"));
        note_->setWordWrap(true);
        note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        content->addWidget(note_);
    }

    // A divider 24 high.
    auto* divider = new QWidget(body);
    divider->setFixedHeight(24);
    auto* dividerLine = new QVBoxLayout(divider);
    dividerLine->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(divider);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,30);"));
    dividerLine->addWidget(line, 0, Qt::AlignVCenter);
    content->addWidget(divider);

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(10);
    fileRow->addWidget(iconLabel(shellIcon(QStringLiteral("movie"), theme::secondaryText), body), 0, Qt::AlignTop);
    file_ = new DirectionLabel(body);
    file_->setObjectName(QStringLiteral("kitFile"));
    file_->setWordWrap(true);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileRow->addWidget(file_, 1);
    if (content_.file) {
        reveal_ = new QPushButton(shellIcon(QStringLiteral("folder_open")), QString(), body);
        reveal_->setObjectName(QStringLiteral("kitRevealButton"));
        // Push buttons in a QDialog are auto-default, so Enter could press one of them by
        // accident. The other push buttons below switch it off for the same reason.
        reveal_->setAutoDefault(false);
        const QString path = *content_.file;
        connect(reveal_, &QPushButton::clicked, this, [this, path] {
            // Does not go through runAction: nothing is written, so a failure only brings up a
            // notice and the sheet stays usable.
            runWithErrorNotice(this, [path] { return openInFileExplorer(path); });
        });
        fileRow->addWidget(reveal_, 0, Qt::AlignTop);
    }
    content->addLayout(fileRow);

    // No export, an export without a link and an empty link all leave the row out.
    if (content_.latestExport && content_.latestExport->driveLink && !content_.latestExport->driveLink->isEmpty()) {
        auto* driveRow = new QHBoxLayout;
        driveRow->setSpacing(10);
        driveRow->addWidget(iconLabel(shellIcon(QStringLiteral("add_to_drive"), theme::green), body));
        driveText_ = new DirectionLabel(body);
        driveText_->setObjectName(QStringLiteral("kitDriveText"));
        driveRow->addWidget(driveText_, 1);
        drive_ = new QPushButton(shellIcon(QStringLiteral("open_in_new")), QString(), body);
        drive_->setObjectName(QStringLiteral("kitDriveButton"));
        drive_->setAutoDefault(false);
        const QString link = *content_.latestExport->driveLink;
        connect(drive_, &QPushButton::clicked, this, [this, link] { openLink(link); });
        driveRow->addWidget(drive_);
        content->addLayout(driveRow);
    }

    // The order here is the order of CopyRow: index i is cast to it below and in retranslate,
    // which has its own arrays in the same order. Title, caption, hashtags must stay 0, 1, 2 in
    // all of them, or a button would copy another row's text.
    const QIcon rowIcons[] = {shellIcon(QStringLiteral("title"), theme::secondaryText),
                              shellIcon(QStringLiteral("notes"), theme::secondaryText), hashIcon(theme::secondaryText)};
    const char* rowNames[] = {"kitTitle", "kitCaption", "kitHashtags"};
    for (int i = 0; i < 3; ++i) {
        auto* copyRow = new QFrame(body);
        copyRow->setObjectName(QStringLiteral("%1Row").arg(QLatin1String(rowNames[i])));
        copyRow->setStyleSheet(QStringLiteral("QFrame#%1Row { background: rgba(255,255,255,10); border-radius: 10px; }")
                                   .arg(QLatin1String(rowNames[i])));
        auto* rowLayout = new QHBoxLayout(copyRow);
        rowLayout->setContentsMargins(12, 8, 8, 8);
        rowLayout->setSpacing(10);
        rowLayout->addWidget(iconLabel(rowIcons[i], copyRow), 0, Qt::AlignTop);
        // Only the caption is clamped, to 4 lines, as it can be long; copying still takes the full
        // text from the reel. The cast gives both branches of the conditional a common type.
        QLabel* text = i == int(CopyRow::caption) ? static_cast<QLabel*>(new LineClampLabel(QString(), 4, copyRow))
                                                   : new DirectionLabel(copyRow);
        text->setObjectName(QLatin1String(rowNames[i]));
        text->setWordWrap(true);
        copyTexts_[i] = text;
        rowLayout->addWidget(text, 1);
        auto* button = new QToolButton(copyRow);
        button->setObjectName(QStringLiteral("%1Copy").arg(QLatin1String(rowNames[i])));
        button->setIcon(shellIcon(QStringLiteral("content_copy")));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // Captured by value, so each button keeps its own row after the loop variable is gone.
        const auto which = CopyRow(i);
        connect(button, &QToolButton::clicked, this, [this, which] { copy(which); });
        copyButtons_[i] = button;
        rowLayout->addWidget(button, 0, Qt::AlignTop);
        content->addWidget(copyRow);
    }

    // A platform without an upload page gets no button, and uploadPage_ stays unset.
    if (const char* page = info(platform_).uploadPage; page != nullptr) {
        uploadPage_ = new QPushButton(shellIcon(QStringLiteral("language")), QString(), body);
        uploadPage_->setObjectName(QStringLiteral("kitUploadPageButton"));
        uploadPage_->setProperty("role", QStringLiteral("filled"));
        uploadPage_->setAutoDefault(false);
        uploadPage_->setMinimumHeight(40);
        const QString url = QString::fromLatin1(page);
        connect(uploadPage_, &QPushButton::clicked, this, [this, url] { openLink(url); });
        content->addWidget(uploadPage_);
    }

    hint_ = new DirectionLabel(body);
    hint_->setObjectName(QStringLiteral("kitHint"));
    hint_->setWordWrap(true);
    theme::setTextStyle(hint_, 12, QFont::Normal, theme::secondaryText);
    content->addWidget(hint_);
    content->addStretch(1);
    // Hands the parentless sheet over to the scroll area, which owns it from here on. Its layout
    // must already be set at this point for the sheet to be shown properly.
    scroll->setWidget(body);
    // The extra 14 leaves room for the vertical scroll bar beside the sheet. Horizontal scrolling
    // is off, so anything the bar covered could not be reached.
    scroll->setFixedWidth(kWidth + 14);
    scroll_ = scroll;
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    delete_ = new QPushButton(this);
    delete_->setObjectName(QStringLiteral("kitDeleteButton"));
    delete_->setProperty("flat", true);
    delete_->setAutoDefault(false);
    skip_ = new QPushButton(this);
    skip_->setObjectName(QStringLiteral("kitSkipButton"));
    skip_->setProperty("flat", true);
    skip_->setAutoDefault(false);
    snooze_ = new QPushButton(this);
    snooze_->setObjectName(QStringLiteral("kitSnoozeButton"));
    snooze_->setAutoDefault(false);
    snoozeMenu_ = new QMenu(snooze_);
    snoozeMenu_->setObjectName(QStringLiteral("kitSnoozeMenu"));
    // The entries get no text here; retranslate labels them by position as 15 minutes, one hour
    // and one day. The durations must therefore come in that order, in milliseconds: 900000,
    // 3600000, 86400000.
    for (qint64 duration : kSnoozeChoicesMs) {
        QAction* choice = snoozeMenu_->addAction(QString());
        choice->setData(duration);
        connect(choice, &QAction::triggered, this, [this, duration] { snoozeFor(duration); });
    }
    menuFollowsDirectionOf(snoozeMenu_, this);
    // With a menu set, a press opens the menu, so this button has no clicked handler of its own;
    // the write starts from the chosen entry.
    snooze_->setMenu(snoozeMenu_);
    // The label carries its own arrow.
    snooze_->setStyleSheet(QStringLiteral("QPushButton::menu-indicator { image: none; width: 0; }"));
    done_ = new QPushButton(shellIcon(QStringLiteral("check_circle")), QString(), this);
    done_->setObjectName(QStringLiteral("kitDoneButton"));
    done_->setProperty("role", QStringLiteral("filled"));
    done_->setAutoDefault(false);
    actions->addWidget(delete_);
    actions->addWidget(skip_);
    actions->addStretch(1);
    actions->addWidget(snooze_);
    actions->addWidget(done_);
    column->addLayout(actions);
    // The futures these calls return can be dropped, because runAction itself closes the sheet or
    // enables the buttons again.
    connect(delete_, &QPushButton::clicked, this, [this] { removeEntry(); });
    connect(skip_, &QPushButton::clicked, this, [this] { skip(); });
    connect(done_, &QPushButton::clicked, this, [this] { markDone(); });
}

// Can be repeated at will: it creates nothing and only sets texts, colours and states from
// content_. The planned time is also formatted anew, in the machine's zone at that moment.
void UploadKitDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const ReelRow& reel = content_.entry.reel;
    const ScheduleRow& row = content_.entry.schedule;
    summary_->setText(schedulePlatformLabel(platform_) + QStringLiteral(" • ") +
                      formatScheduleShortDateTime(row.scheduledAt) + QStringLiteral(" • ") +
                      scheduleStatusLabel(*l10n, row.status));
    if (note_) note_->setText(l10n->noteWithText(row.note));
    file_->setText(content_.file ? *content_.file : l10n->noRenderedExportedFile());
    // Greys the placeholder only; a real path keeps the normal colour. The file does not change
    // while the sheet lives, so the colour never has to be set back.
    if (!content_.file) theme::setTextColour(file_, theme::secondaryText);
    if (reveal_) reveal_->setText(l10n->revealFileIn(tooltexts::fileManagerName(*l10n)));
    if (driveText_) driveText_->setText(l10n->fileOnGoogleDrive());
    if (drive_) drive_->setText(l10n->openInDrive());

    const QString placeholders[] = {l10n->noTitleYet(), l10n->noCaptionYet(), l10n->noHashtagsYet()};
    const QString labels[] = {l10n->titleLabel(), l10n->postCaption(), l10n->hashtagsLabel()};
    for (int i = 0; i < 3; ++i) {
        // The same function feeds copy(), so a row shown as empty is also one that has nothing to
        // copy.
        const QString text = copyText(CopyRow(i));
        const QString shown = text.isEmpty() ? placeholders[i] : text;
        // The caption row takes its whole text through setFullText and does its own clamping; the
        // other two are ordinary labels.
        if (auto* clamp = qobject_cast<LineClampLabel*>(copyTexts_[i])) {
            clamp->setFullText(shown);
        } else {
            copyTexts_[i]->setText(shown);
        }
        theme::setTextColour(copyTexts_[i], text.isEmpty() ? theme::secondaryText : QColor(Qt::white));
        copyButtons_[i]->setToolTip(l10n->copyAction() + QStringLiteral(": ") + labels[i]);
        // The button shows only an icon, so a screen reader needs the name from here.
        copyButtons_[i]->setAccessibleName(copyButtons_[i]->toolTip());
        copyButtons_[i]->setEnabled(!text.isEmpty());
    }
    if (uploadPage_) uploadPage_->setText(l10n->openUploadPage(schedulePlatformLabel(platform_)));
    hint_->setText(l10n->clipvaneDoesNotUpload());
    delete_->setText(l10n->deleteAction());
    skip_->setText(l10n->skipAction());
    snooze_->setText(l10n->snoozeAction() + QStringLiteral(" ▾"));
    snooze_->setToolTip(l10n->snoozeAction());
    // Positions follow the order in which build added the entries; fewer than three would put
    // these indexes out of range.
    const QList<QAction*> choices = snoozeMenu_->actions();
    choices[0]->setText(l10n->minutesCount(15));
    choices[1]->setText(l10n->oneHour());
    choices[2]->setText(l10n->oneDay());
    done_->setText(l10n->doneState());
    (void)reel;
}

// Picks the field by reference and turns a missing value into an empty string. Text made of spaces
// is not empty and counts as something to copy.
QString UploadKitDialog::copyText(CopyRow row) const {
    const ReelRow& reel = content_.entry.reel;
    const std::optional<QString>& text = row == CopyRow::title     ? reel.postTitle
                                         : row == CopyRow::caption ? reel.postCaption
                                                                   : reel.hashtags;
    return text.value_or(QString());
}

void UploadKitDialog::copy(CopyRow row) {
    const QString text = copyText(row);
    // Keeps an empty row from wiping what the user already has on the clipboard.
    if (text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(text);
    const auto l10n = AppLocalizations::of(this);
    const QString label = row == CopyRow::title     ? l10n->titleLabel()
                          : row == CopyRow::caption ? l10n->postCaption()
                                                    : l10n->hashtagsLabel();
    showSnack(this, l10n->itemCopied(label));
}

// A missing launcher, an answer of false and a failed future all end in the same notice. The
// answer comes later, when the dialog may be gone, so the notice is shown only if it still exists.
void UploadKitDialog::openLink(const QString& url) {
    UrlLauncherPlugin* launcher = urlLauncherPlugin();
    QPointer<UploadKitDialog> self(this);
    const auto failed = [self] {
        if (self) showSnack(self, AppLocalizations::of(self)->browserOpenFailed(), true);
    };
    if (launcher == nullptr) {
        failed();
        return;
    }
    launcher->launch(QUrl(url))
        .then(this, [failed](bool launched) {
            if (!launched) failed();
        })
        .onFailed(this, failed);
}

// The shared path of the actions that change the entry. The result is true once the write has
// succeeded, and false when it failed or when another write was still running, in which case
// `write` is never called.
QFuture<bool> UploadKitDialog::runAction(std::function<QFuture<void>()> write) {
    if (writing_) return QtFuture::makeReadyFuture(false);
    // Set before the write starts, so a second click that arrives before the answer is turned away
    // above.
    writing_ = true;
    setActionsEnabled(false);
    QPointer<UploadKitDialog> self(this);
    // The application is the context, not the dialog: with the dialog as context this step would
    // be dropped once the dialog is deleted, and the caller would not get the result of a write
    // that did happen.
    return runWithErrorNotice(this, write).then(QCoreApplication::instance(), [self](bool written) {
        if (!self) return written;
        self->writing_ = false;
        if (written) {
            // writing_ is already false here. A sheet that has been hidden in the meantime is not
            // accepted a second time.
            if (self->isVisible()) self->accept();
        } else {
            // After a failure the sheet stays open with its buttons live again, so the user can
            // retry.
            self->setActionsEnabled(true);
        }
        return written;
    });
}

// Escape and the window's close button both end up here. Ignoring them during a write keeps the
// sheet up to show a failure.
void UploadKitDialog::reject() {
    if (writing_) return;
    QDialog::reject();
}

void UploadKitDialog::setActionsEnabled(bool enabled) {
    // Covers just the buttons that write; copying and opening links keep working meanwhile. The
    // snooze menu can't be opened from a disabled button.
    for (QPushButton* button : {delete_, skip_, snooze_, done_}) button->setEnabled(enabled);
}

QFuture<bool> UploadKitDialog::removeEntry() {
    const QString id = content_.entry.schedule.id;
    auto schedules = schedules_;
    // The lambda owns a copy of the shared pointer and of the id, so the write does not depend on
    // the dialog. The row count is dropped: an entry that was already gone (0 rows) also counts as
    // success and closes the sheet. A database error skips the inner step and reaches runAction as
    // a failure.
    return runAction([schedules, id] { return schedules->remove(id).then([](qint64) {}); });
}

QFuture<bool> UploadKitDialog::skip() {
    const QString id = content_.entry.schedule.id;
    auto schedules = schedules_;
    return runAction([schedules, id] {
        // The final `true` clears the snooze, so a finished entry keeps no leftover snooze time.
        return schedules->setStatus(id, QString::fromLatin1(schedule_status::skipped), std::nullopt, true).then([](qint64) {});
    });
}

QFuture<bool> UploadKitDialog::markDone() {
    const QString id = content_.entry.schedule.id;
    auto schedules = schedules_;
    return runAction([schedules, id] {
        // Differs from skip only in the status written; the snooze is cleared here as well.
        return schedules->setStatus(id, QString::fromLatin1(schedule_status::done), std::nullopt, true).then([](qint64) {});
    });
}

// Leaves the work to the callback given to the constructor instead of writing through the
// repository. The callback is copied into the job, so it outlives the dialog if need be. A choice
// of 15 minutes passes 900000.
QFuture<bool> UploadKitDialog::snoozeFor(qint64 durationMs) {
    const QString id = content_.entry.schedule.id;
    Snooze snooze = snoozeAction_;
    return runAction([snooze, id, durationMs] { return snooze(id, durationMs); });
}

void UploadKitDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Another language can wrap into more or fewer lines, so the height is measured again,
        // after the new texts are set.
        fitContent();
    }
    QDialog::changeEvent(event);
}

}  // namespace cutloom
