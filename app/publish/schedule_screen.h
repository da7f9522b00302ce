#pragma once
// The upload calendar ("/schedule"). App bar: the title, the month / week / list choice and the
// daily-scheduling button (disabled while there are no reels). Body: the draggable list of every
// reel (240 px) beside the toolbar (previous, the period's title, next and today in month and
// week mode; a chip per platform and the all-statuses chip) over the live entries in the chosen
// view. A reel dropped on a day opens the schedule dialog for that day; an entry dropped on
// another day moves there at its local time of day; a click on an entry opens its Upload Kit.
//
// ScheduleScreenState keeps what the user chose (mode, focus date, filters) and does what the
// screen asks: moving entries, answering the schedule-open request of reminders and the tray
// (once after the first frame and whenever it changes), and, once per visit, offering to mark
// entries missed by more than 30 minutes as "due". Writes started here that fail show an error
// notice; the entry keeps its row. UI thread.

#include "app/model/enums.h"
#include "app/publish/navigation_request.h"
#include "app/publish/schedules_repository.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QMimeData;
class QPushButton;
class QToolButton;

namespace cutloom {

class AsyncContent;
class ProviderContainer;
class ScheduleCalendarView;
class ScheduleListView;
class ScheduleReelList;
class SegmentedChoice;

// The dialogs the screen opens; the defaults are the calendar's own (schedule_dialogs.h).
struct ScheduleScreenDialogs {
    std::function<QFuture<void>(QWidget*, ProviderContainer&, const ReelRow&, std::optional<QDate>)> scheduleReel;
    std::function<QFuture<void>(QWidget*, ProviderContainer&, const QList<ReelRow>&)> scheduleDaily;
    std::function<QFuture<void>(QWidget*, ProviderContainer&, const QString&)> uploadKit;
    static ScheduleScreenDialogs standard();
};

// The entries missed by more than 30 minutes: one row each (tap: close and open its Upload Kit)
// and one action that marks them all "due".
class MissedSchedulesDialog : public QDialog {
    Q_OBJECT
public:
    MissedSchedulesDialog(const QList<ScheduleWithReel>& missed, QWidget* parent);
    const QList<ScheduleWithReel>& entries() const { return missed_; }
    QList<QWidget*> rows() const { return rows_; }
    QPushButton* markDueButton() const { return markDue_; }

Q_SIGNALS:
    void rowChosen(const QString& scheduleId);
    void markDueRequested();

private:
    QList<ScheduleWithReel> missed_;
    QList<QWidget*> rows_;
    QPushButton* markDue_ = nullptr;
};

class ScheduleScreenState : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ScheduleScreenState(QWidget* screen, ProviderContainer& container, ScheduleScreenDialogs dialogs = ScheduleScreenDialogs::standard(),
                        Clock clock = {});
    ~ScheduleScreenState() override;

    // Connects the schedule-open request (the screen calls firstFrameShown after its first frame).
    void initState();
    void firstFrameShown();
    // Disconnects the request; nothing reaches the state afterwards.
    void dispose();

    View viewMode() const { return mode_; }
    void setViewMode(View mode);
    const QDate& focusDate() const { return focus_; }
    void setFocusDate(const QDate& date);
    bool platformShown(SchedulePlatform platform) const;
    void togglePlatform(SchedulePlatform platform);
    bool showAllStatuses() const { return allStatuses_; }
    void setShowAllStatuses(bool on);
    bool missedCheckDone() const { return missedCheckDone_; }
    QDateTime now() const;

    // The entries of the live list the views show: platform in the filter and, unless all
    // statuses are shown, a pending status; in the list's order.
    QList<ScheduleWithReel> filterEntries(const QList<ScheduleWithReel>& entries) const;
    // "December 2026" in month mode, else "Dec 29 – Jan 4, 2026" (the focus week).
    QString headerTitle(const QString& dateLocale) const;
    // Month mode: the first of the previous / next month; week mode: seven days back / on.
    void step(int delta);
    void today();

    // A schedule row dropped on `day` moves there at its local hour and minute; a reel row opens
    // the schedule dialog for that day; anything else is ignored. Answers when done (true when
    // something was moved or the dialog ran).
    QFuture<bool> onDayDrop(const QMimeData* data, const QDate& day);
    // Clears a pending schedule-open request and opens the Upload Kit of the id it holds (none
    // for the empty text).
    void consumeOpenRequest();
    // Once per state: offers the entries missed at now (of all entries, unfiltered).
    void showDueReminders(const QList<ScheduleWithReel>& entries);
    // Marks each entry "due" in order (snooze kept); false (after an error notice) on a failure,
    // which stops there.
    QFuture<bool> markMissedDue(const QList<ScheduleWithReel>& missed);
    void scheduleSelectedDaily(const QList<ReelRow>& reels);
    void openUploadKit(const QString& scheduleId);

    // The missed-entries dialog while it is shown.
    MissedSchedulesDialog* missedDialog() const { return missedDialog_; }

Q_SIGNALS:
    // Mode, focus date or a filter changed: the views are rebuilt.
    void changed();

private:
    QPointer<QWidget> screen_;
    ProviderContainer& container_;
    ScheduleScreenDialogs dialogs_;
    Clock clock_;
    std::shared_ptr<NavigationRequest> request_;
    QMetaObject::Connection requestConnection_;
    View mode_ = View::month;
    QDate focus_;
    QList<SchedulePlatform> platforms_;
    bool allStatuses_ = true;
    bool missedCheckDone_ = false;
    QPointer<MissedSchedulesDialog> missedDialog_;
};

class ScheduleScreen : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleScreen(ProviderContainer& container, QWidget* parent = nullptr,
                            ScheduleScreenDialogs dialogs = ScheduleScreenDialogs::standard(),
                            ScheduleScreenState::Clock clock = {});
    ~ScheduleScreen() override;

    ScheduleScreenState* state() const { return state_; }

    // The parts, for tests and the screenshots.
    QLabel* titleLabel() const { return title_; }
    SegmentedChoice* modeChoice() const { return mode_; }
    QPushButton* dailyButton() const { return daily_; }
    ScheduleReelList* reelList() const { return reels_; }
    QWidget* toolbar() const { return toolbar_; }
    // The platform and status chips (under the navigation when the toolbar is narrow).
    QWidget* filters() const { return filters_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QLabel* periodTitle() const { return period_; }
    QPushButton* todayButton() const { return today_; }
    const QList<QPushButton*>& platformChips() const { return platformChips_; }
    QPushButton* statusChip() const { return statusChip_; }
    AsyncContent* content() const { return content_; }
    // The view now shown (one of the three), or null.
    ScheduleCalendarView* calendarView() const;
    ScheduleListView* listView() const;
    // How many times the views were given entries (each live change or state change counts once).
    int rebuilds() const { return rebuilds_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void fitToolbar();
    void retranslate();
    void onEntriesChanged();
    void onReelsChanged();
    void rebuildView();
    QList<ReelRow> currentReels() const;

    ProviderContainer& container_;
    ScheduleScreenState* state_;
    std::shared_ptr<WatchedQuery<QList<ScheduleWithReel>>> entries_;
    std::shared_ptr<WatchedQuery<QList<ReelRow>>> allReels_;
    std::exception_ptr readError_;

    QLabel* title_ = nullptr;
    SegmentedChoice* mode_ = nullptr;
    QPushButton* daily_ = nullptr;
    ScheduleReelList* reels_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QBoxLayout* tools_ = nullptr;
    QWidget* navigation_ = nullptr;
    QWidget* filters_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* period_ = nullptr;
    QPushButton* today_ = nullptr;
    QList<QPushButton*> platformChips_;
    QPushButton* statusChip_ = nullptr;
    AsyncContent* content_ = nullptr;
    QPointer<QWidget> view_;
    View viewMode_ = View::month;
    bool firstFrameSeen_ = false;
    bool missedCheckQueued_ = false;
    int rebuilds_ = 0;
};

}  // namespace cutloom
