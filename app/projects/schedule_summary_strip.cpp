/*
 * Works out what is due from a list of schedules and a moment in time, and shows the result as a
 * card with clickable rows. A change of the watched list reaches onListChanged, which copies the
 * entries and calls refresh; refresh passes them with the clock's time to summarizeSchedules and
 * writes the answer into the labels and rows. The minute timer and a language change enter at
 * refresh too, working on the entries copied last. The labels and layouts must exist before the
 * first refresh, so the constructor connects to the list at its very end.
 */
#include "app/projects/schedule_summary_strip.h"

#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/publish/schedule_dialogs.h"
#include "app/publish/schedule_times.h"
#include "app/ui/app_navigator.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {

constexpr int kRowHeight = 44;
constexpr int kFigureSize = 24;
const QColor kOverdueAmber{0xFF, 0x9F, 0x0A};

}  // namespace

ScheduleSummary summarizeSchedules(const QList<ScheduleWithReel>& entries, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    // Local midnights, each one defined instant even where a clock change skips 00:00.
    const QDateTime endOfToday = localWallClockInstant(today.addDays(1), QTime(0, 0));
    // The bound is exclusive and counts today as the first day: on 1 June it is the midnight that
    // begins 8 June, so the week runs through 7 June.
    const QDateTime endOfWeek = localWallClockInstant(today.addDays(7), QTime(0, 0));
    ScheduleSummary summary;
    QList<ScheduleRow> rows;
    rows.reserve(entries.size());
    for (const ScheduleWithReel& entry : entries) {
        const ScheduleRow& row = entry.schedule;
        // Collected before the status filter below, so that findMissedSchedules gets the whole
        // list.
        rows.append(row);
        if (row.status == QLatin1String(schedule_status::done)) ++summary.done;
        if (row.status == QLatin1String(schedule_status::due)) ++summary.overdue;
        if (!isPendingScheduleStatus(row.status)) continue;
        // There is no lower bound. At 15:00 on 10 June a pending entry planned for 9 June still
        // lands in today and in thisWeek, while one planned for exactly 00:00 on 11 June counts
        // only for thisWeek.
        if (row.scheduledAt < endOfToday) summary.today.append(entry);
        if (row.scheduledAt < endOfWeek) ++summary.thisWeek;
    }
    // Adds the entries missed by the clock to those already marked due in the loop.
    summary.overdue += int(findMissedSchedules(rows, now).size());
    return summary;
}

ScheduleSummaryRow::ScheduleSummaryRow(ScheduleWithReel entry, QString timeText, QWidget* parent)
    : QAbstractButton(parent), entry_(std::move(entry)), time_(std::move(timeText)) {
    setObjectName(QStringLiteral("summaryTodayRow"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(entry_.reel.title);
    // The texts are painted by hand, so a screen reader learns the planned time only from this
    // name.
    setAccessibleName(entry_.reel.title + QStringLiteral(", ") + time_);
}

// With the fixed vertical policy this height is binding, while the width is only a starting point
// for the expanding row.
QSize ScheduleSummaryRow::sizeHint() const { return QSize(220, kRowHeight); }

// QAbstractButton paints nothing itself, so hover, press and focus all have to be drawn here.
void ScheduleSummaryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isDown() ? 26 : 14));
        p.drawRoundedRect(shape, 8, 8);
    }
    if (hasFocus()) theme::paintFocusRing(p, shape, 8);
    // Reading order: the dot at the start, then the texts.
    const bool rtl = isRightToLeft();
    // In a row 220 wide the dot spans 10 to 22 from the left, or 198 to 210 when mirrored, which
    // leaves the same margin of 10 at the right edge.
    const int dotX = rtl ? width() - 10 - 12 : 10;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(info(parseSchedulePlatform(entry_.schedule.platform)).color));
    p.drawEllipse(QRectF(dotX, (height() - 12) / 2.0, 12, 12));  // radius 6
    const QRect texts = rtl ? QRect(8, 4, width() - 8 - 32, height() - 8) : QRect(32, 4, width() - 32 - 8, height() - 8);
    // The side is already picked from the reading direction; AlignAbsolute keeps Qt from mirroring
    // it a second time.
    const Qt::Alignment leading = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    QFont timeFont = font();
    timeFont.setPixelSize(11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics timeMetrics(timeFont);
    // Centres the two lines as one block. In a row 44 high the area starts at 4 and is 36 high;
    // with line heights of 16 and 13 the title starts at 4 + 7 / 2 = 7 and the time at 23.
    const int top = texts.top() + (texts.height() - titleMetrics.height() - timeMetrics.height()) / 2;
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRect(texts.left(), top, texts.width(), titleMetrics.height()), leading | Qt::AlignVCenter,
               titleMetrics.elidedText(entry_.reel.title, Qt::ElideRight, texts.width()));
    p.setFont(timeFont);
    p.setPen(theme::secondaryText);
    p.drawText(QRect(texts.left(), top + titleMetrics.height(), texts.width(), timeMetrics.height()),
               leading | Qt::AlignVCenter, time_);
}

// Return and keypad Enter click at once on the press and stop here; other keys, Space among them,
// are left to the base class.
void ScheduleSummaryRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The hover fill depends on underMouse(), so entering has to ask for a repaint, as leaving does
// below.
void ScheduleSummaryRow::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void ScheduleSummaryRow::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

// An empty clock is replaced by the system time, so refresh can call clock_ without a check.
ScheduleSummaryStrip::ScheduleSummaryStrip(ProviderContainer& container, QWidget* parent, Clock clock)
    : QFrame(parent),
      container_(container),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    setObjectName(QStringLiteral("scheduleSummaryStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(18);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* header = new QHBoxLayout;
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("summaryTitle"));
    theme::setTextStyle(title_, 15, QFont::DemiBold, Qt::white);
    open_ = new QPushButton(this);
    open_->setObjectName(QStringLiteral("summaryOpenButton"));
    open_->setProperty("flat", true);
    open_->setCursor(Qt::PointingHandCursor);
    connect(open_, &QPushButton::clicked, this, [this] { container_.read(appNavigatorProvider)->go(QStringLiteral("/schedule")); });
    header->addWidget(title_, 1);
    header->addWidget(open_);
    left->addLayout(header);
    todayColumn_ = new QVBoxLayout;
    todayColumn_->setSpacing(0);
    left->addLayout(todayColumn_);
    nothingToday_ = plainLabel(this);
    nothingToday_->setObjectName(QStringLiteral("summaryNothingToday"));
    nothingToday_->setProperty("role", QStringLiteral("secondary"));
    left->addWidget(nothingToday_);
    left->addStretch(1);
    row->addLayout(left, 3);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,30);"));
    row->addWidget(divider);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    // Each tuple carries the addresses of two members: the number label is stored from the return
    // value of figure(), the caption through its reference parameter.
    for (auto [target, caption, name] : {std::tuple{&weekFigure_, &weekCaption_, "summaryWeek"},
                                        std::tuple{&doneFigure_, &doneCaption_, "summaryDone"},
                                        std::tuple{&overdueFigure_, &overdueCaption_, "summaryOverdue"}}) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        *target = figure(column, *caption, QLatin1String(name));
        figures->addLayout(column, 1);
    }
    row->addLayout(figures, 2);

    // Entries become missed, and days end, without any change in the list, so the figures need
    // this tick. It can lag behind the clock by up to a minute.
    auto* minute = new QTimer(this);
    minute->setInterval(60 * 1000);
    connect(minute, &QTimer::timeout, this, &ScheduleSummaryStrip::refresh);
    minute->start();

    retranslate();
    hide();
    // The shared pointer is kept as a member so that the query lives at least as long as the strip
    // listens to it.
    list_ = container_.read(schedulesWithReelsProvider);
    connect(list_.get(), &WatchedQueryBase::changed, this, &ScheduleSummaryStrip::onListChanged);
    // The signal reports only later changes; this call takes in what the list holds already.
    onListChanged();
}

// The query is shared and may outlive the strip. QObject would disconnect only after entries_ and
// summary_ are destroyed, so the link is cut while they still exist.
ScheduleSummaryStrip::~ScheduleSummaryStrip() {
    if (list_) disconnect(list_.get(), nullptr, this, nullptr);
}

// Stacks a number over its caption, with equal stretches above and below to centre the pair. The
// caption's object name is derived: "summaryWeek" gives "summaryWeekCaption".
QLabel* ScheduleSummaryStrip::figure(QVBoxLayout* column, QLabel*& caption, const QString& name) {
    auto* number = plainLabel(QStringLiteral("0"), this);
    number->setObjectName(name);
    number->setAlignment(Qt::AlignCenter);
    theme::setTextStyle(number, kFigureSize, QFont::Bold, Qt::white);
    caption = plainLabel(this);
    caption->setObjectName(name + QStringLiteral("Caption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    theme::setTextStyle(caption, 12, QFont::Normal, theme::secondaryText);
    column->addStretch(1);
    column->addWidget(number);
    column->addWidget(caption);
    column->addStretch(1);
    return number;
}

void ScheduleSummaryStrip::onListChanged() {
    // While loading or failed the list counts as empty.
    entries_ = list_->hasError() ? QList<ScheduleWithReel>{} : list_->value().value_or(QList<ScheduleWithReel>{});
    refresh();
}

void ScheduleSummaryStrip::refresh() {
    summary_ = summarizeSchedules(entries_, clock_());
    // Visibility depends on the whole list, not on today: with nothing but done entries the strip
    // still shows.
    setVisible(!entries_.isEmpty());
    const auto l10n = AppLocalizations::of(this);
    const QList<ScheduleWithReel> listed = summary_.today.mid(0, kTodayShown);
    QStringList times;
    for (const ScheduleWithReel& entry : listed) {
        times << formatScheduleTimeOfDay(entry.schedule.scheduledAt.toLocalTime().time(), l10n->localeName());
    }
    // The rows stay (and keep the keyboard) while they show the same entries.
    bool same = listed.size() == rows_.size();
    // Testing same first ends the loop before rows_ is indexed when the two sizes differ. The time
    // texts are compared too, since a new language can change them while the entries stay equal.
    for (int i = 0; same && i < listed.size(); ++i) {
        same = rows_[i]->entry() == listed[i] && rows_[i]->timeText() == times[i];
    }
    if (!same) {
        for (ScheduleSummaryRow* old : std::as_const(rows_)) {
            // Hiding takes the old row out of the layout at once, while the deferred deletion lets
            // a signal handler still running on it finish.
            old->hide();
            old->deleteLater();
        }
        rows_.clear();
        QWidget* previous = open_;
        for (int i = 0; i < listed.size(); ++i) {
            auto* shown = new ScheduleSummaryRow(listed[i], times[i], this);
            // Captured by value, because listed ends with this call and the click comes later.
            const QString id = listed[i].schedule.id;
            connect(shown, &QAbstractButton::clicked, this, [this, id] { showUploadKit(this, container_, id); });
            todayColumn_->addWidget(shown);
            // New widgets join the end of the focus chain; chaining them here makes Tab go from
            // the open button through the rows from top to bottom.
            setTabOrder(previous, shown);
            previous = shown;
            rows_.append(shown);
        }
    }
    nothingToday_->setVisible(summary_.today.isEmpty());
    weekFigure_->setText(QString::number(summary_.thisWeek));
    doneFigure_->setText(QString::number(summary_.done));
    theme::setTextStyle(doneFigure_, kFigureSize, QFont::Bold, theme::green);
    overdueFigure_->setText(QString::number(summary_.overdue));
    // The colour is set on every pass so that it returns to white when the count falls from 1 to
    // 0.
    theme::setTextStyle(overdueFigure_, kFigureSize, QFont::Bold, summary_.overdue >= 1 ? kOverdueAmber : QColor(Qt::white));
}

void ScheduleSummaryStrip::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->todaysUploads());
    open_->setText(l10n->calendar());
    nothingToday_->setText(l10n->nothingScheduledToday());
    weekCaption_->setText(l10n->thisWeek());
    doneCaption_->setText(l10n->doneState());
    overdueCaption_->setText(l10n->overdueLabel());
}

void ScheduleSummaryStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Sets the fixed texts; the refresh after it formats the times for the new locale and
        // replaces rows whose time text differs.
        retranslate();
        refresh();
    }
    QFrame::changeEvent(event);
}

void ScheduleSummaryStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(theme::surface);
    // The half-pixel inset puts the one-pixel border on pixel centres, so it stays sharp and is
    // not cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace cutloom
