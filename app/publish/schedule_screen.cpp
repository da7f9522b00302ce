/*
 * Runs the upload calendar page: its state, its widgets and the dialog for missed entries.
 * ScheduleScreenState holds the view mode, the focus date and the filters, and emits changed()
 * when one of them moves; ScheduleScreen answers with rebuildView, which brings the controls into
 * line and passes the filtered entries to the month, week or list view. Entries and reels come
 * from two watched queries, and changes are written through the repository, not into the view.
 * Clicks, drops and outside navigation requests go to the state, which opens the dialogs. The
 * first entries available after the page has been shown are also checked, once, for missed
 * uploads.
 */
#include "app/publish/schedule_screen.h"

#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/publish/schedule_calendar_view.h"
#include "app/publish/schedule_dialogs.h"
#include "app/publish/schedule_entry_chip.h"
#include "app/publish/schedule_list_view.h"
#include "app/publish/schedule_reel_list.h"
#include "app/publish/schedule_times.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

constexpr int kReelColumnWidth = 240;

// A filled circle on a transparent square twice the radius wide: radius 5 gives 10 by 10 px, the
// icon size the platform chips set.
QPixmap dotPixmap(const QColor& colour, int radius) {
    QPixmap pix(2 * radius, 2 * radius);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, 2 * radius, 2 * radius));
    return pix;
}

// Two arrows chasing each other round a rounded loop (the daily-scheduling button).
QIcon repeatIcon(const QColor& colour) {
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath top;
    top.moveTo(10, 26);
    top.lineTo(10, 20);
    top.quadTo(10, 14, 16, 14);
    top.lineTo(36, 14);
    p.drawPath(top);
    p.drawLine(QPointF(36, 14), QPointF(31, 9));
    p.drawLine(QPointF(36, 14), QPointF(31, 19));
    // The lower arrow is the upper one given half a turn about the centre (24, 24): its start (10,
    // 26) becomes (38, 22) and its tip (36, 14) becomes (12, 34). A change to one needs the
    // matching change to the other.
    QPainterPath bottom;
    bottom.moveTo(38, 22);
    bottom.lineTo(38, 28);
    bottom.quadTo(38, 34, 32, 34);
    bottom.lineTo(12, 34);
    p.drawPath(bottom);
    p.drawLine(QPointF(12, 34), QPointF(17, 29));
    p.drawLine(QPointF(12, 34), QPointF(17, 39));
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pix);
}

// A chevron towards the reading direction's start (`back`) or end.
QIcon chevronIcon(bool pointsRight) {
    // Only the right-pointing glyph is loaded; the left one is its mirror image, so the two always
    // match.
    const QPixmap right = shellIcon(QStringLiteral("chevron_right")).pixmap(48, 48);
    if (pointsRight) return QIcon(right);
    return QIcon(QPixmap::fromImage(right.toImage().mirrored(true, false)));
}

QToolButton* navButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* chipButton(const QString& name, QWidget* parent) {
    auto* chip = new QPushButton(parent);
    chip->setObjectName(name);
    chip->setProperty("role", QStringLiteral("chip"));
    // A checkable button flips itself on a click, before the state knows of it; rebuildView later
    // sets it to what the state says.
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

// Marks entries `from` onwards "due", one after the other, the snooze left as it is.
QFuture<void> markDueFrom(std::shared_ptr<SchedulesRepository> repository, QList<ScheduleWithReel> missed, qsizetype from) {
    // Ends the chain, and makes an empty list a success: with three entries the calls run with
    // `from` 0, 1, 2 and then 3, which stops here.
    if (from >= missed.size()) return QtFuture::makeReadyFuture();
    const QString id = missed[from].schedule.id;
    // The next entry starts only after this one has been written. A failure skips the continuation
    // and reaches the caller's future: the remaining entries are left alone, while those already
    // written stay "due". unwrap() flattens the future within a future that the recursion returns.
    return repository->setStatus(id, QString::fromLatin1(schedule_status::due))
        .then([repository, missed, from](qint64) { return markDueFrom(repository, missed, from + 1); })
        .unwrap();
}

// One missed entry in its dialog: a history mark in the platform's colour, the reel's title and
// "platform • d/M HH:mm". A click or Enter / Space chooses it.
class MissedEntryRow : public QWidget {
public:
    MissedEntryRow(const ScheduleWithReel& entry, std::function<void()> onChoose, QWidget* parent)
        : QWidget(parent), onChoose_(std::move(onChoose)) {
        setObjectName(QStringLiteral("missedScheduleRow"));
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        const SchedulePlatform platform = parseSchedulePlatform(entry.schedule.platform);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(12);
        auto* mark = plainLabel(this);
        mark->setPixmap(shellIcon(QStringLiteral("history"), QColor::fromRgb(info(platform).color)).pixmap(20, 20));
        row->addWidget(mark, 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* title = new DirectionLabel(this);
        title->setObjectName(QStringLiteral("missedScheduleTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setText(entry.reel.title);
        title->setWordWrap(true);
        theme::setTextStyle(title, 14, 600, Qt::white);
        column->addWidget(title);
        auto* line = new DirectionLabel(this);
        line->setObjectName(QStringLiteral("missedScheduleLine"));
        line->setTextFormat(Qt::PlainText);
        line->setText(schedulePlatformLabel(platform) + QStringLiteral(" \u2022 ") +
                      formatScheduleShortDateTime(entry.schedule.scheduledAt));
        theme::setTextStyle(line, 12, 400, theme::secondaryText);
        column->addWidget(line);
        row->addLayout(column, 1);
        // The row is a plain widget made of several labels; this gives assistive tools one name
        // for the whole of it.
        setAccessibleName(title->text() + QStringLiteral(" \u2022 ") + line->text());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // WA_Hover, set in the constructor, makes Qt repaint the row as the pointer enters and
        // leaves, so no state of its own is kept for the highlight.
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 16));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), 8);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the row is no choice, so a press can still be taken back by moving
        // away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            onChoose_();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            // Accepted here, Enter does not travel on to the dialog, where it would press the
            // default button and mark everything as due. The callback closes the dialog that holds
            // this row, so nothing of the row is used after it.
            event->accept();
            onChoose_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onChoose_;
};

}  // namespace

// Binds the three hooks to the application's own dialogs. ScheduleScreenState checks each hook
// before calling it, so a caller that builds the struct itself may leave one empty: that action
// then does nothing.
ScheduleScreenDialogs ScheduleScreenDialogs::standard() {
    ScheduleScreenDialogs dialogs;
    dialogs.scheduleReel = [](QWidget* context, ProviderContainer& container, const ReelRow& reel, std::optional<QDate> day) {
        return showScheduleDialog(context, container, reel, day);
    };
    dialogs.scheduleDaily = [](QWidget* context, ProviderContainer& container, const QList<ReelRow>& reels) {
        return scheduleSelectedDaily(context, container, reels);
    };
    dialogs.uploadKit = [](QWidget* context, ProviderContainer& container, const QString& scheduleId) {
        return showUploadKit(context, container, scheduleId);
    };
    return dialogs;
}

// ---- MissedSchedulesDialog ----

MissedSchedulesDialog::MissedSchedulesDialog(const QList<ScheduleWithReel>& missed, QWidget* parent)
    : QDialog(parent), missed_(missed) {
    setObjectName(QStringLiteral("missedSchedulesDialog"));
    // A window of its own keeps the application's direction: it reads as the page that opened it.
    if (parent != nullptr) setLayoutDirection(parent->layoutDirection());
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    const auto l10n = AppLocalizations::of(parent);
    setWindowTitle(l10n->missedSchedules(qint64(missed.size())));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = plainLabel(windowTitle(), this);
    heading->setObjectName(QStringLiteral("missedSchedulesTitle"));
    theme::setTextStyle(heading, 18, 700, Qt::white);
    column->addWidget(heading);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedWidth(420);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    for (const ScheduleWithReel& entry : missed_) {
        // Copied by value into the callback, which runs long after the loop.
        const QString id = entry.schedule.id;
        auto* row = new MissedEntryRow(entry, [this, id] {
            // Closed first, so that the Upload Kit does not open over this dialog. Deletion on
            // close is only scheduled at this point, which is why the signal can still be emitted
            // from here.
            accept();
            Q_EMIT rowChosen(id);
        }, content);
        list->addWidget(row);
        rows_.append(row);
    }
    list->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The rows are 420 px wide and cannot be scrolled sideways, so the area is made wider than
    // they are.
    scroll->setFixedWidth(420 + 12);
    // 58 px per row up to a limit: three rows ask for 174 px, while seven would need 406 and get
    // 360, and the rest scrolls.
    scroll->setMinimumHeight(qMin(int(missed_.size()) * 58, 360));
    column->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    markDue_ = new QPushButton(l10n->markAsDue());
    markDue_->setObjectName(QStringLiteral("markMissedDueButton"));
    markDue_->setProperty("role", QStringLiteral("filled"));
    markDue_->setDefault(true);
    buttons->addButton(markDue_, QDialogButtonBox::AcceptRole);
    // The action answers for itself: the dialog closes once the entries are marked.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(markDue_, &QPushButton::clicked, this, &MissedSchedulesDialog::markDueRequested);
    column->addWidget(buttons);
    // The focus starts on the first entry, so Enter opens that entry even though the button is the
    // default.
    if (!rows_.isEmpty()) rows_.first()->setFocus();
}

// ---- ScheduleScreenState ----

ScheduleScreenState::ScheduleScreenState(QWidget* screen, ProviderContainer& container, ScheduleScreenDialogs dialogs,
                                         Clock clock)
    : QObject(screen), screen_(screen), container_(container), dialogs_(std::move(dialogs)), clock_(std::move(clock)) {
    // Every platform starts as shown. The focus date comes from now(), which needs clock_, already
    // set in the initialiser list.
    for (SchedulePlatform platform : enumValues<SchedulePlatform>()) platforms_.append(platform);
    focus_ = now().date();
}

ScheduleScreenState::~ScheduleScreenState() { dispose(); }

// All of the screen's "now" goes through here, so a given clock decides today's date, the initial
// focus and which entries count as missed. Without one it is the system time.
QDateTime ScheduleScreenState::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

// Listens for requests that arrive from now on. One that was already waiting is picked up by
// firstFrameShown, once there is a visible page to open a dialog over.
void ScheduleScreenState::initState() {
    request_ = container_.read(navigationRequestProvider);
    requestConnection_ = connect(request_.get(), &NavigationRequest::valueChanged, this, &ScheduleScreenState::consumeOpenRequest);
}

void ScheduleScreenState::firstFrameShown() {
    // A request made before the screen existed (the shell opened the screen because of it).
    QTimer::singleShot(0, this, &ScheduleScreenState::consumeOpenRequest);
}

// Runs from the screen's destructor and again from this object's own. Clearing the handle makes
// the second call do nothing.
void ScheduleScreenState::dispose() {
    if (requestConnection_) disconnect(requestConnection_);
    requestConnection_ = {};
}

void ScheduleScreenState::setViewMode(View mode) {
    // No signal without a change. This also ends the round trip in which rebuildView sets the
    // segmented control and the control reports the value back.
    if (mode == mode_) return;
    mode_ = mode;
    Q_EMIT changed();
}

void ScheduleScreenState::setFocusDate(const QDate& date) {
    // An invalid date is ignored, so the focus stays a real day, which step and headerTitle rely
    // on.
    if (!date.isValid() || date == focus_) return;
    focus_ = date;
    Q_EMIT changed();
}

bool ScheduleScreenState::platformShown(SchedulePlatform platform) const { return platforms_.contains(platform); }

void ScheduleScreenState::togglePlatform(SchedulePlatform platform) {
    // removeOne returns false when the platform was not in the list, and then it is added. The
    // order of the list changes with use, but only membership is asked for. Every platform may be
    // switched off, which leaves no entries.
    if (!platforms_.removeOne(platform)) platforms_.append(platform);
    Q_EMIT changed();
}

void ScheduleScreenState::setShowAllStatuses(bool on) {
    if (on == allStatuses_) return;
    allStatuses_ = on;
    Q_EMIT changed();
}

// Keeps the order of the entries. An entry has to pass both tests: its platform is switched on,
// and its status is pending unless all statuses are shown.
QList<ScheduleWithReel> ScheduleScreenState::filterEntries(const QList<ScheduleWithReel>& entries) const {
    QList<ScheduleWithReel> kept;
    kept.reserve(entries.size());
    for (const ScheduleWithReel& entry : entries) {
        if (!platforms_.contains(parseSchedulePlatform(entry.schedule.platform))) continue;
        if (!allStatuses_ && !isPendingScheduleStatus(entry.schedule.status)) continue;
        kept.append(entry);
    }
    return kept;
}

QString ScheduleScreenState::headerTitle(const QString& dateLocale) const {
    // The month view names the month of the focus date. The other modes give a week, with the year
    // only at its end: for a week starting on 12 May 2025 the English title reads "May 12 – May
    // 18, 2025". In the list mode the title is hidden with the navigation.
    if (mode_ == View::month) return formatScheduleDate(focus_, QStringLiteral("yMMMM"), dateLocale);
    const QDate monday = weekStartOf(focus_);
    return formatScheduleDate(monday, QStringLiteral("MMMd"), dateLocale) + QStringLiteral(" \u2013 ") +
           formatScheduleDate(monday.addDays(6), QStringLiteral("yMMMd"), dateLocale);
}

void ScheduleScreenState::step(int delta) {
    switch (mode_) {
    // Counted from the first of the month: 31 January plus one month would be cut to 28 February,
    // and the next step would land on 28 March. This way the steps go to 1 February and 1 March.
    case View::month: setFocusDate(QDate(focus_.year(), focus_.month(), 1).addMonths(delta)); break;
    // Keeps the weekday: from Wednesday 14 May one step forward gives Wednesday 21 May.
    case View::week: setFocusDate(focus_.addDays(7LL * delta)); break;
    case View::list: break;
    }
}

void ScheduleScreenState::today() { setFocusDate(now().date()); }

// Tries the two payloads a day accepts, a planned entry first and then a reel. An entry is moved
// to the day; a reel opens the scheduling dialog for it. Anything else answers false and changes
// nothing.
QFuture<bool> ScheduleScreenState::onDayDrop(const QMimeData* data, const QDate& day) {
    if (const std::optional<ScheduleRow> row = scheduleRowFromMimeData(data)) {
        // The cell stands for a local calendar day, so the planned instant is compared and moved
        // in local time.
        const QDateTime planned = row->scheduledAt.toLocalTime();
        // Let go where it was picked up: not a move (it would make a finished entry pending again).
        if (planned.date() == day || !screen_) return QtFuture::makeReadyFuture(false);
        // Only the day changes: an entry planned for 3 June at 14:30 and dropped on 5 June goes to
        // 5 June at 14:30. Seconds are dropped.
        const QDateTime target = localWallClockInstant(day, QTime(planned.time().hour(), planned.time().minute()));
        auto repository = container_.read(schedulesRepositoryProvider);
        const QString id = row->id;
        // The repository and the values are captured by copy, so the write does not depend on the
        // dragged data, which may be gone by then.
        return runWithErrorNotice(screen_, [repository, id, target] {
            return repository->reschedule(id, target).then([](qint64) {});
        });
    }
    if (const std::optional<ReelRow> reel = reelRowFromMimeData(data)) {
        if (!screen_ || !dialogs_.scheduleReel) return QtFuture::makeReadyFuture(false);
        // True means that the dialog has ended without an error, not that an upload was planned:
        // the dialog's future carries no answer.
        return dialogs_.scheduleReel(screen_, container_, *reel, day).then([] { return true; });
    }
    return QtFuture::makeReadyFuture(false);
}

void ScheduleScreenState::consumeOpenRequest() {
    if (!request_ || !request_->value().has_value() || !screen_) return;
    // Copied before the request is cleared, since clearing removes the value it is read from.
    const QString id = *request_->value();
    // Cleared before the dialog opens, so one request opens one kit. If the clearing is itself
    // signalled, the nested call finds no value and returns at the check above.
    request_->setValue(std::nullopt);
    if (!id.isEmpty()) openUploadKit(id);
}

// The one way into the Upload Kit for entries clicked in a view, rows of the missed dialog and
// navigation requests. Only the id is passed on.
void ScheduleScreenState::openUploadKit(const QString& scheduleId) {
    if (!screen_ || !dialogs_.uploadKit) return;
    runLoggingErrors(screen_, [this, scheduleId] { return dialogs_.uploadKit(screen_, container_, scheduleId); });
}

void ScheduleScreenState::scheduleSelectedDaily(const QList<ReelRow>& reels) {
    if (!screen_ || !dialogs_.scheduleDaily || reels.isEmpty()) return;
    runLoggingErrors(screen_, [this, reels] { return dialogs_.scheduleDaily(screen_, container_, reels); });
}

void ScheduleScreenState::showDueReminders(const QList<ScheduleWithReel>& entries) {
    // One check per state object. The flag is set before looking, so a check that finds nothing
    // also counts, and entries that fall due while the page is open do not bring the dialog up.
    if (missedCheckDone_) return;
    missedCheckDone_ = true;
    QList<ScheduleRow> rows;
    rows.reserve(entries.size());
    for (const ScheduleWithReel& entry : entries) rows.append(entry.schedule);
    const QList<ScheduleRow> missedRows = findMissedSchedules(rows, now());
    if (missedRows.isEmpty() || !screen_) return;
    QList<ScheduleWithReel> missed;
    // findMissedSchedules gives back bare rows, but the dialog also needs the reel's title, so
    // each row is matched by id to its full entry. The order of the missed rows is kept, and a row
    // without a match is left out.
    for (const ScheduleRow& row : missedRows) {
        for (const ScheduleWithReel& entry : entries) {
            if (entry.schedule.id == row.id) {
                missed.append(entry);
                break;
            }
        }
    }
    auto* dialog = new MissedSchedulesDialog(missed, screen_);
    missedDialog_ = dialog;
    connect(dialog, &MissedSchedulesDialog::rowChosen, this, &ScheduleScreenState::openUploadKit);
    connect(dialog, &MissedSchedulesDialog::markDueRequested, this, [this, dialog] {
        // The dialog can be closed while the entries are still being written, and then it is
        // deleted; the guarded pointer lets the continuation notice that.
        QPointer<MissedSchedulesDialog> shown(dialog);
        // Prevents a second click from starting a second chain over the same entries.
        dialog->markDueButton()->setEnabled(false);
        // With `this` as the context the continuation is dropped if the screen goes first. Another
        // try passes the whole list again, including entries the failed one had already marked.
        markMissedDue(dialog->entries()).then(this, [shown](bool ok) {
            if (!shown) return;
            // On a failure the notice has been shown; the dialog stays for another try.
            if (ok) shown->accept();
            else shown->markDueButton()->setEnabled(true);
        });
    });
    dialog->open();
}

QFuture<bool> ScheduleScreenState::markMissedDue(const QList<ScheduleWithReel>& missed) {
    auto repository = container_.read(schedulesRepositoryProvider);
    // The whole chain runs as one operation, so the first failure ends it and makes the single
    // result false.
    return runWithErrorNotice(screen_, [repository, missed] { return markDueFrom(repository, missed, 0); });
}

// ---- ScheduleScreen ----

ScheduleScreen::ScheduleScreen(ProviderContainer& container, QWidget* parent, ScheduleScreenDialogs dialogs,
                               ScheduleScreenState::Clock clock)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("scheduleScreen"));
    // Created before build(), which reads the mode and the filters from it. It is a child of the
    // screen and is deleted with it.
    state_ = new ScheduleScreenState(this, container_, std::move(dialogs), std::move(clock));
    viewMode_ = state_->viewMode();
    build();
    state_->initState();
    connect(state_, &ScheduleScreenState::changed, this, &ScheduleScreen::rebuildView);
    // Reading a provider can throw. The exception is kept and shown by onEntriesChanged in the
    // content area, so the page still comes up. It takes precedence even if the entries were read
    // and only the reels failed.
    try {
        entries_ = container_.read(schedulesWithReelsProvider);
        allReels_ = container_.read(allReelsProvider);
    } catch (...) {
        readError_ = std::current_exception();
    }
    if (entries_) connect(entries_.get(), &WatchedQueryBase::changed, this, &ScheduleScreen::onEntriesChanged);
    if (allReels_) connect(allReels_.get(), &WatchedQueryBase::changed, this, &ScheduleScreen::onReelsChanged);
    // The connections report only later changes, so whatever the queries already hold is taken
    // over by hand. Reels and entries are independent of each other here.
    onReelsChanged();
    onEntriesChanged();
}

ScheduleScreen::~ScheduleScreen() {
    // Nothing the queries or the request say while the screen goes reaches it.
    if (entries_) disconnect(entries_.get(), nullptr, this, nullptr);
    if (allReels_) disconnect(allReels_.get(), nullptr, this, nullptr);
    // The state is a child and lives until the base class deletes its children, when the screen's
    // own members are gone. Disposing of it now keeps a late request from reaching it in between.
    state_->dispose();
}

// Creates the widgets once, without any text; retranslate at the end fills in the texts, so it has
// to stay after everything it touches. From then on only the view inside content_ is replaced.
void ScheduleScreen::build() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // App bar.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("scheduleAppBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 14, 16, 10);
    barRow->setSpacing(12);
    title_ = plainLabel(bar);
    title_->setObjectName(QStringLiteral("scheduleTitle"));
    theme::setTextStyle(title_, 20, 700, Qt::white);
    barRow->addWidget(title_, 0, Qt::AlignVCenter);
    barRow->addStretch(1);
    mode_ = new SegmentedChoice(bar);
    mode_->setObjectName(QStringLiteral("scheduleModeChoice"));
    mode_->setSegments({{int(View::month), QString()}, {int(View::week), QString()}, {int(View::list), QString()}},
                       int(state_->viewMode()));
    connect(mode_, &SegmentedChoice::valueChanged, this, [this](const QVariant& value) {
        state_->setViewMode(static_cast<View>(value.toInt()));
    });
    barRow->addWidget(mode_, 0, Qt::AlignVCenter);
    barRow->addSpacing(8);
    daily_ = new QPushButton(bar);
    daily_->setObjectName(QStringLiteral("scheduleDailyButton"));
    daily_->setIcon(repeatIcon(Qt::white));
    daily_->setIconSize(QSize(18, 18));
    daily_->setCursor(Qt::PointingHandCursor);
    // The reels are read at the click, not captured here, so the button works on the list as it is
    // at that moment.
    connect(daily_, &QPushButton::clicked, this, [this] { state_->scheduleSelectedDaily(currentReels()); });
    barRow->addWidget(daily_, 0, Qt::AlignVCenter);
    page->addWidget(bar);

    // Body: the reels, a divider, the calendar.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    reels_ = new ScheduleReelList({}, this);
    reels_->setFixedWidth(kReelColumnWidth);
    body->addWidget(reels_);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("scheduleDivider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,26);"));
    body->addWidget(divider);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("scheduleToolbar"));
    // A QBoxLayout rather than a QHBoxLayout, because fitToolbar turns it between a row and a
    // column.
    tools_ = new QBoxLayout(QBoxLayout::LeftToRight, toolbar_);
    tools_->setContentsMargins(12, 10, 12, 6);
    tools_->setSpacing(8);
    navigation_ = new QWidget(toolbar_);
    auto* nav = new QHBoxLayout(navigation_);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(4);
    previous_ = navButton(QStringLiteral("schedulePreviousButton"), navigation_);
    connect(previous_, &QToolButton::clicked, this, [this] { state_->step(-1); });
    nav->addWidget(previous_);
    period_ = plainLabel(navigation_);
    period_->setObjectName(QStringLiteral("schedulePeriodTitle"));
    period_->setAlignment(Qt::AlignCenter);
    theme::setTextStyle(period_, 15, 700, Qt::white);
    nav->addWidget(period_);
    next_ = navButton(QStringLiteral("scheduleNextButton"), navigation_);
    connect(next_, &QToolButton::clicked, this, [this] { state_->step(1); });
    nav->addWidget(next_);
    today_ = new QPushButton(navigation_);
    today_->setObjectName(QStringLiteral("scheduleTodayButton"));
    today_->setFlat(true);
    today_->setProperty("flat", true);
    today_->setCursor(Qt::PointingHandCursor);
    connect(today_, &QPushButton::clicked, state_, &ScheduleScreenState::today);
    nav->addWidget(today_);
    tools_->addWidget(navigation_, 0, Qt::AlignLeading | Qt::AlignVCenter);
    tools_->addStretch(1);
    filters_ = new QWidget(toolbar_);
    auto* filters = new QHBoxLayout(filters_);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(8);
    // The chips follow the order of enumValues; retranslate and rebuildView find each one by that
    // index, so nothing else may be put into platformChips_.
    for (SchedulePlatform platform : enumValues<SchedulePlatform>()) {
        QPushButton* chip = chipButton(QStringLiteral("schedulePlatformChip_") + enumName(platform), filters_);
        chip->setIcon(QIcon(dotPixmap(QColor::fromRgb(info(platform).color), 5)));
        chip->setIconSize(QSize(10, 10));
        chip->setChecked(state_->platformShown(platform));
        // `clicked` comes only from the user, not from setChecked, so rebuildView can set the
        // chips without calling back into the state.
        connect(chip, &QPushButton::clicked, this, [this, platform] { state_->togglePlatform(platform); });
        filters->addWidget(chip);
        platformChips_.append(chip);
    }
    statusChip_ = chipButton(QStringLiteral("scheduleStatusChip"), filters_);
    statusChip_->setChecked(state_->showAllStatuses());
    connect(statusChip_, &QPushButton::clicked, this, [this] { state_->setShowAllStatuses(!state_->showAllStatuses()); });
    filters->addWidget(statusChip_);
    tools_->addWidget(filters_, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    toolbar_->installEventFilter(this);
    right->addWidget(toolbar_);
    content_ = new AsyncContent(this);
    content_->setObjectName(QStringLiteral("scheduleContent"));
    // Stays on loading until the entries query has a value or an error.
    content_->setLoading();
    right->addWidget(content_, 1);
    body->addLayout(right, 1);
    page->addLayout(body, 1);
    retranslate();
}

void ScheduleScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->uploadSchedule());
    mode_->setLabels({l10n->month(), l10n->week(), l10n->list()});
    daily_->setText(l10n->dailySchedule());
    // "Previous" points towards the start of the reading direction: left in a left-to-right layout
    // and right in a right-to-left one. The icons are pixmaps and do not turn by themselves.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    previous_->setIcon(chevronIcon(rtl));
    next_->setIcon(chevronIcon(!rtl));
    previous_->setToolTip(l10n->previous());
    previous_->setAccessibleName(l10n->previous());
    next_->setToolTip(l10n->next());
    next_->setAccessibleName(l10n->next());
    today_->setText(l10n->today());
    const auto& platforms = enumValues<SchedulePlatform>();
    for (std::size_t i = 0; i < platforms.size(); ++i) platformChips_[int(i)]->setText(schedulePlatformLabel(platforms[i]));
    statusChip_->setText(l10n->allStatuses());
    period_->setText(state_->headerTitle(scheduleDateLocale(*l10n)));
    fitToolbar();
}

bool ScheduleScreen::eventFilter(QObject* watched, QEvent* event) {
    // A resize changes the room there is; a layout request comes when the parts change size, for
    // example through a longer title. The event is not consumed, so the toolbar's own layout still
    // handles it.
    if (watched == toolbar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) fitToolbar();
    return QWidget::eventFilter(watched, event);
}

void ScheduleScreen::fitToolbar() {
    // The filters go under the navigation when both do not fit side by side (a narrow window, a
    // long week title or long labels).
    const QMargins margins = tools_->contentsMargins();
    // What the toolbar needs at least: the wider of its two parts, not both side by side.
    const int navigationWidth = navigation_->isHidden() ? 0 : navigation_->sizeHint().width();
    toolbar_->setMinimumWidth(margins.left() + margins.right() + qMax(filters_->sizeHint().width(), navigationWidth));
    int needed = margins.left() + margins.right() + filters_->sizeHint().width();
    // The stretch between the parts has a gap on either side. With margins of 12 + 12, filters of
    // 420, navigation of 300 and a spacing of 8 the row needs 760 px; at 759 the parts go below
    // each other, and the minimum width is 444.
    if (navigationWidth > 0) needed += navigationWidth + 2 * tools_->spacing();
    const QBoxLayout::Direction direction = toolbar_->width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Turned only when it differs: a change of direction causes another layout request, which
    // leads back here through the event filter.
    if (tools_->direction() != direction) tools_->setDirection(direction);
}

void ScheduleScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        retranslate();
        // The views are given the date locale as a value, so a new language has to be passed on to
        // them. A change of direction only needs the chevrons and the fit.
        if (event->type() == QEvent::LanguageChange) rebuildView();
    }
    QWidget::changeEvent(event);
}

void ScheduleScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page is built before it joins the tree: its language is known once shown.
    retranslate();
    if (!firstFrameSeen_) {
        // Set before onEntriesChanged, which looks at it: entries that arrived while the page was
        // hidden have not led to a missed check, and this call makes up for it.
        firstFrameSeen_ = true;
        state_->firstFrameShown();
        onEntriesChanged();
    }
}

// Empty while the query is still loading or gave no value, so callers need no case of their own
// for that.
QList<ReelRow> ScheduleScreen::currentReels() const {
    if (allReels_ && allReels_->hasValue()) return *allReels_->value();
    return {};
}

void ScheduleScreen::onReelsChanged() {
    const QList<ReelRow> reels = currentReels();
    reels_->setReels(reels);
    daily_->setEnabled(!reels.isEmpty());
}

void ScheduleScreen::onEntriesChanged() {
    // Has to come first: after a failed read entries_ may be null, and the lines below use it
    // unchecked.
    if (readError_) {
        content_->setError(readError_);
        return;
    }
    // Without a value there is either an error to show or the query is still running, in which
    // case the content stays as it is.
    if (!entries_->hasValue()) {
        if (entries_->hasError()) content_->setError(entries_->error());
        return;
    }
    if (entries_->hasError()) {
        content_->setError(entries_->error());
        // An error replaces the view even if older entries are still there. Forgetting the view
        // makes the next rebuild create a new one.
        view_ = nullptr;
    } else {
        rebuildView();
    }
    // The missed entries are offered once, after a frame, from the list as it is then.
    if (firstFrameSeen_ && !state_->missedCheckDone() && !missedCheckQueued_) {
        missedCheckQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            if (entries_->hasValue()) state_->showDueReminders(*entries_->value());
        });
    }
}

// Null while no view exists or the current one is of another kind; rebuildView uses this to tell
// how to fill it.
ScheduleCalendarView* ScheduleScreen::calendarView() const { return qobject_cast<ScheduleCalendarView*>(view_.data()); }

ScheduleListView* ScheduleScreen::listView() const { return qobject_cast<ScheduleListView*>(view_.data()); }

// Works in two parts. The title, the navigation and the filter controls always follow the state;
// the view is filled only when entries are there without an error. It runs after each change of
// the state or of the entries, so it has to be fit for repeating.
void ScheduleScreen::rebuildView() {
    const auto l10n = AppLocalizations::of(this);
    const QString dateLocale = scheduleDateLocale(*l10n);
    const View mode = state_->viewMode();
    period_->setText(state_->headerTitle(dateLocale));
    navigation_->setVisible(mode != View::list);
    fitToolbar();
    if (mode_->value().toInt() != int(mode)) mode_->setValue(int(mode));
    const auto& platforms = enumValues<SchedulePlatform>();
    for (std::size_t i = 0; i < platforms.size(); ++i) platformChips_[int(i)]->setChecked(state_->platformShown(platforms[i]));
    statusChip_->setChecked(state_->showAllStatuses());
    if (readError_ || !entries_ || !entries_->hasValue() || entries_->hasError()) return;

    const QList<ScheduleWithReel> shown = state_->filterEntries(*entries_->value());
    // The same widget is kept while the mode is unchanged and it is still what the content area
    // shows, so a filter or a date change only gives it new data. After an error or a change of
    // mode a new one is made.
    const bool reuse = view_ && viewMode_ == mode && content_->dataView() == view_ && content_->shown() == AsyncContent::Shown::data;
    // The callbacks are stored in the views, so they hold a guarded pointer and do nothing once
    // the state is gone.
    QPointer<ScheduleScreenState> state = state_;
    const auto onOpen = [state](const ScheduleWithReel& entry) {
        if (state) state->openUploadKit(entry.schedule.id);
    };
    const auto onDrop = [state](const QMimeData* data, const QDate& day) {
        // Nobody waits for the result here: the view is not changed by the drop itself but when
        // the entries query reports the new data.
        if (state) state->onDayDrop(data, day);
    };
    if (!reuse) {
        QWidget* view = nullptr;
        switch (mode) {
        case View::month: view = new ScheduleCalendarView(onDrop, onOpen); break;
        case View::week: view = new ScheduleWeekView(onDrop, onOpen); break;
        case View::list: view = new ScheduleListView(onOpen); break;
        }
        viewMode_ = mode;
        view_ = view;
        content_->setData(view);
    }
    // New and kept views are filled by the same lines, after a new one has been placed in the
    // page. "Today" comes from the state's clock, separate from the focus date, which the user can
    // move.
    if (auto* calendar = calendarView()) {
        calendar->setData(state_->focusDate(), shown, state_->now().date(), dateLocale);
    } else if (auto* list = listView()) {
        list->setEntries(shown);
    }
    // Counts only the passes that reached a view; those that stopped at the check for entries are
    // left out.
    ++rebuilds_;
}

}  // namespace cutloom
