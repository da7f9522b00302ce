#pragma once
// The upload calendar's summary on the projects home: what is due for upload at a glance. It
// follows the live list of schedules (schedulesWithReelsProvider) and hides itself while the list
// is empty (also while it loads or failed). Shown, it is a card with two areas: on the reading
// side three fifths wide, a header with a link to the schedule screen and the first four entries
// of today (a tap opens an entry's Upload Kit), else a line saying nothing is due today; beyond a
// divider, three figures: this week, done and overdue (amber from 1). Counts follow the clock:
// they are worked out again every minute. UI thread.

#include "app/publish/schedules_repository.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFrame>
#include <QList>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace cutloom {

class ProviderContainer;

struct ScheduleSummary {
    // Pending entries planned before the end of today (overdue ones too), in list order.
    QList<ScheduleWithReel> today;
    // Pending entries planned before the end of the seventh day from today.
    int thisWeek = 0;
    int done = 0;
    // "due" entries plus the missed ones (scheduled or reminded, planned more than 30 minutes ago).
    int overdue = 0;
};

// The summary of `entries` at `now` (local time; the day ends at the next local midnight).
ScheduleSummary summarizeSchedules(const QList<ScheduleWithReel>& entries, const QDateTime& now);

// One of today's entries: a dot in the platform's colour, the reel's title and the planned time of
// day below it; clicked by the pointer, Space or Enter.
class ScheduleSummaryRow : public QAbstractButton {
    Q_OBJECT
public:
    ScheduleSummaryRow(ScheduleWithReel entry, QString timeText, QWidget* parent = nullptr);
    const ScheduleWithReel& entry() const { return entry_; }
    const QString& timeText() const { return time_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ScheduleWithReel entry_;
    QString time_;
};

class ScheduleSummaryStrip : public QFrame {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kTodayShown = 4;

    explicit ScheduleSummaryStrip(ProviderContainer& container, QWidget* parent = nullptr, Clock clock = {});
    ~ScheduleSummaryStrip() override;

    const ScheduleSummary& summary() const { return summary_; }
    // The entries of the list as last read.
    const QList<ScheduleWithReel>& entries() const { return entries_; }
    // Works the summary out again from the entries at the clock's now.
    void refresh();

    QLabel* titleLabel() const { return title_; }
    QPushButton* openButton() const { return open_; }
    const QList<ScheduleSummaryRow*>& todayRows() const { return rows_; }
    // Shown while nothing is due today.
    QLabel* nothingTodayLabel() const { return nothingToday_; }
    QLabel* weekFigure() const { return weekFigure_; }
    QLabel* doneFigure() const { return doneFigure_; }
    QLabel* overdueFigure() const { return overdueFigure_; }
    QLabel* weekCaption() const { return weekCaption_; }
    QLabel* doneCaption() const { return doneCaption_; }
    QLabel* overdueCaption() const { return overdueCaption_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onListChanged();
    void retranslate();
    QLabel* figure(QVBoxLayout* column, QLabel*& caption, const QString& name);

    ProviderContainer& container_;
    Clock clock_;
    std::shared_ptr<WatchedQuery<QList<ScheduleWithReel>>> list_;
    QList<ScheduleWithReel> entries_;
    ScheduleSummary summary_;

    QLabel* title_ = nullptr;
    QPushButton* open_ = nullptr;
    QVBoxLayout* todayColumn_ = nullptr;
    QList<ScheduleSummaryRow*> rows_;
    QLabel* nothingToday_ = nullptr;
    QLabel* weekFigure_ = nullptr;
    QLabel* doneFigure_ = nullptr;
    QLabel* overdueFigure_ = nullptr;
    QLabel* weekCaption_ = nullptr;
    QLabel* doneCaption_ = nullptr;
    QLabel* overdueCaption_ = nullptr;
};

}  // namespace cutloom
